#pragma once
// What the export leaves out or adds: unused vertices, the lightmap children, the textures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "texture/texture_set.h"

namespace morvane {

struct GltfOptions {
  bool keep_unused = false;              // every present vertex, as the model stores them
  bool lightmaps = true;                 // the lightmap children, in a scene of their own
  const TextureSet* textures = nullptr;  // loaded for the names the export uses; null: none
  unsigned threads = 1;
};

// An image embedded in the binary chunk, after the geometry.
struct GltfImage {
  size_t source = 0;  // in the texture set's images
  std::string name;   // the first texture name that leads to it
  uint64_t offset = 0;
  uint64_t length = 0;
};

// A material's image (an index into the plan's images), or -1; and whether it cuts out.
struct GltfMaterialImage {
  int64_t image = -1;
  bool mask = false;
};

}  // namespace morvane
