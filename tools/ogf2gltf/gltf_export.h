#pragma once
// A model file as binary glTF 2.0, in one pass with bounded memory: the JSON document is laid
// out from the view first (one primitive per child, one material per texture and shader pair, in
// glTF's frame), then the binary chunk is converted from the mapped model as it is written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ogf/ogf_view.h"
#include "ogf2gltf/gltf_options.h"
#include "platform/output_file.h"
#include "toolkit/tool_main.h"

namespace morvane {

struct GltfPrimitive {
  size_t child = 0;            // in the view's children
  uint32_t vertices = 0;       // all those present
  uint32_t indices = 0;        // those of whole triangles
  uint64_t vertex_offset = 0;  // in the binary chunk
  uint64_t index_offset = 0;
  uint32_t material = 0;
  bool lightmap = false;  // in the lightmap scene
  bool compact = false;   // only the vertices its triangles use, in the order of first use
  float pos_min[3] = {};  // of the vertices written, in the model's frame
  float pos_max[3] = {};
};

struct GltfPlan {
  std::vector<GltfPrimitive> primitives;
  size_t materials = 0;
  size_t vertices = 0;
  size_t indices = 0;
  size_t dropped = 0;                              // vertices that no triangle uses, left out
  std::vector<GltfMaterialImage> material_images;  // one a material
  std::vector<GltfImage> images;
  std::vector<int64_t> image_of_source;  // the plan's image of each texture file, or -1
  const TextureSet* textures = nullptr;
  std::vector<std::string> notes;  // children left out, incomplete triangles dropped
  std::string json;                // the document, padded with spaces to a multiple of 4
  uint64_t bin_length = 0;         // the binary chunk's length, a multiple of 4
};

struct GltfNormals {
  size_t renormalised = 0;  // finite and nearly unit: only their length was fixed
  size_t recomputed = 0;    // taken from the faces around the vertex
};

// False, with the reason in error, when damage in the file would make the result wrong (any
// problem of the view but non-finite normals, which are made again) or glTF cannot hold it.
bool CheckExportable(const OgfView& view, std::string& error);

// Lays out the document and the binary chunk; false, with the reason, when the file would pass
// the 4 GiB that a GLB file's length can say.
bool PlanGltf(const OgfView& view, const std::string& name, GltfPlan& plan, std::string& error);
bool PlanGltf(const OgfView& view, const std::string& name, const GltfOptions& options,
              GltfPlan& plan, std::string& error);

// Writes the whole file: header, document, and the binary chunk converted on up to `threads`
// threads, the same bytes for any count. The plan's document is let go once it is written.
void WriteGlb(const OgfView& view, GltfPlan& plan, unsigned threads, OutputFile& out,
              GltfNormals& normals);

// What the command line asks of an export beyond its files.
struct ExportSettings {
  std::vector<std::string> texture_folders;  // searched in order; none: no images
  bool keep_unused = false;
  bool lightmaps = true;
};

// The whole export of the model `src` read into `view`: checked, laid out and written to `dest`
// (or into `memory` when given), which must not be `input`. Says what it did on m.out and what
// went wrong, textures not found included, on m.err; returns the exit status.

int ExportModel(const tool::Messages& m, const std::string& src, const OgfView& view,
                unsigned threads, const std::string& dest, FileId input,
                std::vector<uint8_t>* memory = nullptr, const ExportSettings& settings = {});

}  // namespace morvane
