#pragma once
// The shape of one piece of geometry: its grid of positions, its triangles and its bounds.
#include <cstdint>

#include "byte_sink.h"
#include "level_plan.h"

namespace morvane::mklevel {

// Grid width for v vertices that gives about faces_permille / 1000 triangles per vertex.
uint32_t GridColumns(uint32_t v_cnt, uint32_t faces_permille);
uint32_t GridTriangles(uint32_t v_cnt, uint32_t columns);

uint32_t GridRows(const Geometry& g);
// Where vertex k, at column c and row r, stands in the geometry's layout: upright in z = 0
// when the layout has two position coordinates, on whole numbers when it has shorts.
void GridPosition(const Geometry& g, uint32_t k, uint32_t c, uint32_t r, float out[3]);
void VertexPosition(const Geometry& g, uint32_t k, float out[3]);
void WriteTriangles(ByteSink& sink, const Geometry& g);

// Box of the positions as stored, or moved by a tree transform the way the converter moves them.
void GeometryBounds(const Geometry& g, float bbox[6]);
void TransformedBounds(const Geometry& g, const float xform[16], float bbox[6]);

}  // namespace morvane::mklevel
