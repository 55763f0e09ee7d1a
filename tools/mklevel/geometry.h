#pragma once
// The contents of one piece of geometry: vertex bytes per declaration kind, triangles, bounds.
#include <cstdint>

#include "byte_sink.h"
#include "level_plan.h"

namespace morvane::mklevel {

inline constexpr uint32_t kCompressedStride = 32;
inline constexpr uint32_t kPlainStride = 20;

uint32_t Stride(DeclKind kind);
// The declaration's element records, end record included.
uint32_t DeclarationBytes(DeclKind kind);
void WriteDeclaration(ByteSink& sink, DeclKind kind);

// Grid width for v vertices that gives about faces_permille / 1000 triangles per vertex.
uint32_t GridColumns(uint32_t v_cnt, uint32_t faces_permille);
uint32_t GridTriangles(uint32_t v_cnt, uint32_t columns);

void VertexPosition(const Geometry& g, uint32_t k, float out[3]);
void WriteVertices(ByteSink& sink, const Geometry& g, DeclKind kind);
void WriteTriangles(ByteSink& sink, const Geometry& g);

// Box of the positions as stored, or moved by a tree transform the way the converter moves them.
void GeometryBounds(const Geometry& g, float bbox[6]);
void TransformedBounds(const Geometry& g, const float xform[16], float bbox[6]);

}  // namespace morvane::mklevel
