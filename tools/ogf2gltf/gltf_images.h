#pragma once
// The textures of the export: which names it needs, an image for each texture file found, the
// materials that show them, and their PNG bytes after the geometry in the binary chunk.
#include <string>
#include <string_view>
#include <vector>

#include "ogf2gltf/gltf_export.h"
#include "ogf2gltf/json_writer.h"

namespace morvane {

// The texture names of the children that become primitives, each once, in the order first used.
std::vector<std::string> ExportedTextureNames(const OgfView& view, bool lightmaps);

// The image and alpha mode of a new material whose texture is `texture`.
GltfMaterialImage MaterialImage(GltfPlan& plan, std::string_view texture);

// Places the images after the geometry in the binary chunk (each at a multiple of 4).
void PlaceImages(GltfPlan& plan);

// Inside a material's object: its alpha mode and its base colour texture, when it has an image.
void WriteMaterialImage(JsonWriter& w, const GltfMaterialImage& m);

// The images' buffer views, numbered from `first_view`.
void WriteImageViews(JsonWriter& w, const GltfPlan& plan);
// The document's "images" and "textures", one texture an image.
void WriteImages(JsonWriter& w, const GltfPlan& plan, uint64_t first_view);

// The images' bytes and padding, after the geometry.
void WriteImageBytes(OutputFile& out, const GltfPlan& plan);

}  // namespace morvane
