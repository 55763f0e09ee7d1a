#pragma once
// A model file seen where it lies: the chunk tree walked with the bounded cursor, every size and
// every value checked, and for each child bounded spans over its vertex and index bytes. Nothing
// is copied: names and spans point into the bytes the view was made over, which must outlive it.
// Damaged input is expected: whatever can be found is kept and every fault becomes a problem.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ogf/ogf_format.h"
#include "ogf/ogf_spans.h"
#include "platform/cursor.h"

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

// A normal further than kOgfRescaleTolerance from unit length (zero, non-finite, or the "make me
// from the faces" marker) gives no direction; one within it is a direction, rescaled where it is
// further than kOgfUnitTolerance from unit length.
inline constexpr double kOgfUnitTolerance = 1e-4;
inline constexpr double kOgfRescaleTolerance = 0.1;

// Past this many index or float problems in one child, the rest are counted in one problem.
inline constexpr size_t kOgfProblemsPerChild = 16;

struct OgfChildView {
  static constexpr float kInf = std::numeric_limits<float>::infinity();

  uint32_t chunk_id = 0;
  size_t offset = 0;  // of the child's chunk header in the file
  OgfVisualHeader header;
  std::string_view texture;
  std::string_view shader;
  uint32_t vertex_format = 0;
  uint32_t vertex_count = 0;   // as stored; `vertices` spans only those present in the file
  uint32_t index_count = 0;    // as stored; likewise
  Cursor vertices;             // whole vertices only, kOgfVertexSize bytes each
  size_t vertices_offset = 0;  // file offset of the first vertex
  Cursor indices;              // whole indices only, kOgfIndexSize bytes each
  size_t indices_offset = 0;
  // The box of the finite positions present: pos_min > pos_max where there are none.
  float pos_min[3] = {kInf, kInf, kInf};
  float pos_max[3] = {-kInf, -kInf, -kInf};
  uint16_t max_index = 0;  // the largest index present, 0 when there are none
  bool complete = false;   // all four chunks present, in order, with exact sizes

  size_t present_vertices() const { return vertices.size() / kOgfVertexSize; }
  size_t present_indices() const { return indices.size() / kOgfIndexSize; }
};

struct OgfDescriptionView {
  std::string_view source_name;
  std::string_view creator_names[3];
  uint32_t creator_times[3] = {};
};

struct OgfView {
  bool has_header = false;       // false: nothing of the model could be read
  bool has_description = false;  // read to its end
  bool has_children = false;     // present and not cut off by the end of the file
  OgfVisualHeader header;
  OgfDescriptionView description;
  std::vector<OgfChildView> children;
  std::vector<OgfProblem> problems;  // in the order of the file
};

// Reads the children on up to `threads` threads; the view is the same for any count.
OgfView ViewOgf(const uint8_t* data, size_t size, unsigned threads = 1);

// Problems that make a picture or an export of the model wrong: all but non-finite normals, which
// can be made again from the faces. Null when there is none; `count` is how many there are.
const OgfProblem* FirstBlockingProblem(const OgfView& view, size_t& count);

}  // namespace morvane
