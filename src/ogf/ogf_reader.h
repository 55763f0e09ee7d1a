#pragma once
// A written model file read back into vectors, for the tests and the fuzz harness: everything
// the view finds, copied out so that it outlives the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ogf/ogf_format.h"
#include "ogf/ogf_view.h"

namespace morvane {

struct OgfCreator {
  std::string name;
  uint32_t time = 0;
};

struct OgfDescription {
  std::string source_name;
  OgfCreator creators[3];
};

struct OgfChild {
  uint32_t chunk_id = 0;
  size_t offset = 0;  // of the child's chunk header in the file
  OgfVisualHeader header;
  std::string texture;
  std::string shader;
  uint32_t vertex_format = 0;
  uint32_t vertex_count = 0;  // as stored; vertices holds only those present in the file
  std::vector<OgfVertex> vertices;
  uint32_t index_count = 0;  // as stored; likewise
  std::vector<uint16_t> indices;
  bool complete = false;  // all four chunks present, in order, with exact sizes
};

struct OgfFile {
  bool has_header = false;       // false: nothing of the model could be read
  bool has_description = false;  // read to its end
  bool has_children = false;     // present and not cut off by the end of the file
  OgfVisualHeader header;
  OgfDescription description;
  std::vector<OgfChild> children;
  std::vector<OgfProblem> problems;
};

OgfFile ReadOgf(const uint8_t* data, size_t size);

}  // namespace morvane
