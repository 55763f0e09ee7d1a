// Writes the model fuzz target's dictionary from the format's own constants: the chunk ids, the
// fixed sizes and values of the headers, and values that sit at the edge of what a reader takes.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ogf/ogf_format.h"

namespace {

void Entry(const char* name, const void* bytes, size_t n) {
  std::printf("%s=\"", name);
  for (size_t k = 0; k < n; ++k) std::printf("\\x%02x", static_cast<const uint8_t*>(bytes)[k]);
  std::printf("\"\n");
}

void U32(const char* name, uint32_t v) {
  const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                         static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Entry(name, le, 4);
}

void F32(const char* name, uint32_t bits) {
  U32(name, bits);
}

}  // namespace

int main() {
  using namespace morvane;
  std::printf("# Made from the model file's format constants by model_dict.\n");
  U32("chunk_header", kOgfHeaderId);
  U32("chunk_texture", kOgfTextureId);
  U32("chunk_vertices", kOgfVerticesId);
  U32("chunk_indices", kOgfIndicesId);
  U32("chunk_children", kOgfChildrenId);
  U32("chunk_description", kOgfDescriptionId);
  U32("visual_header_size", kOgfVisualHeaderSize);
  U32("vertex_format", kOgfVertexFormat);
  U32("size_max", UINT32_MAX);
  U32("vertices_max", kOgfMaxVertices);
  const uint8_t version = kOgfFormatVersion;
  Entry("format_version", &version, 1);
  const uint8_t index_max[2] = {0xff, 0xff};
  Entry("index_65535", index_max, 2);
  F32("float_one", 0x3f800000);
  F32("float_nan", 0x7fc00000);
  F32("float_infinity", 0x7f800000);
  F32("float_denormal", 0x00000001);
  return 0;
}
