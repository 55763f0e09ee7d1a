#pragma once
// Reads a written model file back: the chunk tree, every size checked, and the geometry.
// Damaged input is expected: whatever can be read is kept and every fault becomes a problem.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ogf/ogf_format.h"

namespace morvane {

struct OgfVisualHeader {
  uint8_t format_version = 0;
  uint8_t visual_type = 0;
  uint16_t shader_id = 0;
  float bbox_min[3] = {};
  float bbox_max[3] = {};
  float sphere_centre[3] = {};
  float sphere_radius = 0;
};

struct OgfCreator {
  std::string name;
  uint32_t time = 0;
};

struct OgfDescription {
  std::string source_name;
  OgfCreator creators[3];
};

struct OgfVertex {
  float pos[3];
  float normal[3];
  float uv[2];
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

enum class OgfProblemKind {
  kLayout,           // a chunk id, order or size that does not add up, or missing bytes
  kIndex,            // an index at or past its child's vertex count
  kNonFiniteNormal,  // a normal component that is NaN or infinite
  kNonFinite,        // any other float that is NaN or infinite
};

struct OgfProblem {
  size_t offset = 0;  // of the first byte concerned
  OgfProblemKind kind = OgfProblemKind::kLayout;
  std::string text;
};

struct OgfFile {
  bool has_header = false;  // false: nothing of the model could be read
  bool has_description = false;  // read to its end
  bool has_children = false;     // present and not cut off by the end of the file
  OgfVisualHeader header;
  OgfDescription description;
  std::vector<OgfChild> children;
  std::vector<OgfProblem> problems;
};

// Past this many index or float problems in one child, the rest are counted in one problem.
inline constexpr size_t kOgfProblemsPerChild = 16;

OgfFile ReadOgf(const uint8_t* data, size_t size);

}  // namespace morvane
