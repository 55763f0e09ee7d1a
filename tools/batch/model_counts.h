#pragma once
// The counts the table shows for a written model: children, vertices, triangles. Only chunk
// headers and count fields are read (a few bytes a child), not the model's geometry.
#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane::batch {

struct ModelCounts {
  bool readable = false;  // a children chunk was found and walked to its end
  uint32_t children = 0;
  uint64_t vertices = 0;
  uint64_t triangles = 0;  // index count / 3, summed over the children
  uint64_t file_bytes = 0;
};

ModelCounts CountModel(const uint8_t* data, size_t size);
// The file walked with small reads, so that a large model costs a few system calls a child and
// no page mapping; not readable when it cannot be opened.
ModelCounts CountModelFile(const std::string& path);

}  // namespace morvane::batch
