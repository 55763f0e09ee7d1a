#pragma once
// Decoding of vertices packed by a vertex declaration into 40-byte LevVertex records.
#include <cstdint>
#include <cstdio>

#include "model/level_model.h"
#include "platform/cursor.h"

namespace morvane {

enum DeclType : uint8_t { FLOAT2 = 1, FLOAT3 = 2, D3DCOLOR = 4, SHORT2 = 6, SHORT4 = 7 };
enum DeclUsage : uint8_t {
  POSITION = 0,
  NORMAL = 3,
  TEXCOORD = 5,
  TANGENT = 6,
  BINORMAL = 7,
  COLOR = 10,
};

// The working values that carry over from element to element, vertex to vertex, block to block.
struct DecodeState {
  float x = 0, y = 0, z = 0, w = 0;
  float t = 0, b = 0;
};

uint32_t ElementSize(uint8_t type);
// POSITION, NORMAL, TEXCOORD, TANGENT, BINORMAL or COLOR.
bool UsageKnown(uint8_t usage);
// Fills in stride, prints and state_free from the elements.
void AnalyseDeclaration(VertexDeclaration& decl);
// Decodes `count` vertices from `data` (count * stride bytes) into `out`, carrying `state`.
void DecodeVertices(const VertexDeclaration& decl, Cursor data, uint32_t count, DecodeState& state,
                    LevVertex* out);
// The tree transform: moves a vertex by the record's matrix.
void TransformVertex(const float m[16], LevVertex& v);

// Decodes vertices first .. first + n - 1 of a packed copy.
void DecodePacked(const VertexSource& src, uint32_t first, uint32_t n, LevVertex* out);
// False when no vertex of this declaration can carry the face-normal marker: every normal
// element is a D3DCOLOR, whose values lie within [-1, 1].
bool MayCarryMarker(const VertexDeclaration& decl);
// Decodes a packed copy into the record's own array.
void UnpackVertices(ObjRecord& rec);

}  // namespace morvane
