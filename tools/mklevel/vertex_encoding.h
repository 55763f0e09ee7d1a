#pragma once
// The vertex bytes of a piece of geometry in its layout, and what they are meant to decode to.
#include <cstdint>

#include "byte_sink.h"
#include "level_plan.h"

namespace morvane::mklevel {

uint32_t Stride(uint32_t layout);
// The declaration's element records, end record included.
uint32_t DeclarationBytes(uint32_t layout);
void WriteDeclaration(ByteSink& sink, uint32_t layout);

void WriteVertices(ByteSink& sink, const Geometry& g);
// The same bytes into memory: g.v_cnt * Stride(g.layout) of them.
void EncodeVertices(const Geometry& g, uint8_t* out);

// What vertex k stands for, as exact numbers: the position as stored, the normal as the unit
// direction its bytes stand for, texture coordinates in texture repeats.
struct MeantVertex {
  float pos[3] = {};
  bool has_normal = false;
  float normal[3] = {};
  bool has_uv = false;
  float uv[2] = {};
  float uv_slack = 0;  // the tangent and binormal fractions add up to this much to u and v
  bool has_lmap = false;
  float lmap[2] = {};
};

MeantVertex MeanVertex(const Geometry& g, uint32_t k);

}  // namespace morvane::mklevel
