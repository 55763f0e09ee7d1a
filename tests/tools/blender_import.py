# Run by Blender (blender -b --factory-startup --python THIS -- FILE.glb): imports the file with
# Blender's own glTF importer and prints one line per material, with the image its base colour
# comes from and how many pixel values Blender loaded for it.
import sys

import bpy
import numpy

# Debian's Blender 3.4 importer still names numpy.bool, which its numpy (1.24 and later) dropped.
if "bool" not in numpy.__dict__:
    numpy.bool = bool

path = sys.argv[sys.argv.index("--") + 1]
result = bpy.ops.import_scene.gltf(filepath=path)
print("import: %s" % ",".join(sorted(result)))
for m in sorted(bpy.data.materials, key=lambda m: m.name):
    images = []
    if m.use_nodes and m.node_tree:
        for node in m.node_tree.nodes:
            if node.type == "TEX_IMAGE" and node.image is not None:
                img = node.image
                images.append("%dx%d %d" % (img.size[0], img.size[1], len(img.pixels)))
    print("material '%s': %s" % (m.name, "; ".join(images) if images else "no image"))
