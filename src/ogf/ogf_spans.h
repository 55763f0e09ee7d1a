#pragma once
// Reading the vertices and indices of a child from the bounded spans the view gives, and the
// quick scans of them that the view's checks start from.
#include <cstddef>
#include <cstdint>

#include "ogf/ogf_format.h"
#include "platform/cursor.h"

namespace morvane {

struct OgfVertex {
  float pos[3];
  float normal[3];
  float uv[2];
};

// Up to `max` vertices from the front of a span of vertices, which moves past them; returns how
// many were read.
size_t TakeVertices(Cursor& span, OgfVertex* out, size_t max);
// Likewise for indices.
size_t TakeIndices(Cursor& span, uint16_t* out, size_t max);
// Vertex k counted from the span's position; zeros when the span does not hold it.
OgfVertex VertexAt(const Cursor& span, size_t k);

// What a quick pass over a span found; an itemised pass is needed only where it shows a fault.
struct VertexFacts {
  bool finite = true;  // every float of every vertex
  float lo[3];         // the box of the positions, valid when all are finite
  float hi[3];
};

struct IndexFacts {
  uint16_t max = 0;
};

VertexFacts ScanVertices(Cursor span);
IndexFacts ScanIndices(Cursor span);

}  // namespace morvane
