#pragma once
// Vertices packed by a vertex declaration, decoded into 40-byte LevVertex records.
#include <bit>
#include <cstdint>

#include "model/level_format.h"
#include "model/level_model.h"
#include "platform/cursor.h"

namespace morvane {

inline constexpr float kK2 = std::bit_cast<float>(0x3C008081u);  // nearest to 2/255
inline constexpr float kK1 = std::bit_cast<float>(0x3B808081u);  // nearest to 1/255

uint32_t ElementSize(uint8_t type);
// POSITION, NORMAL, TEXCOORD, TANGENT, BINORMAL or COLOR.
bool UsageKnown(uint8_t usage);
// A second texture coordinate of a type that has none to give: a message for every vertex.
bool SecondTexcoordUnreadable(const VertexElement& e);
// Fills in the stride and whether some element prints a message for every vertex.
void AnalyseDeclaration(VertexDeclaration& decl);
// True when some element reads a working value that its own vertex has not set by then: such
// vertices depend on the ones before them.
bool ReadsUnsetValues(const VertexDeclaration& decl);
// False when no vertex of this declaration can carry the face-normal marker: every normal
// element is a D3DCOLOR, whose values lie within [-1, 1].
bool MayCarryMarker(const VertexDeclaration& decl);

// The reference decoder, vertex by vertex and element by element: decodes `count` vertices from
// `data` (count * stride bytes) into `out`, which may be null, carrying `state`.
void DecodeVertices(const VertexDeclaration& decl, Cursor data, uint32_t count,
                    WorkingValues& state, LevVertex* out);

// The working values before vertex `v` of a block whose vertex 0 they enter as `start`. No value
// depends on more than the two vertices before, so only those are decoded, and every record of a
// block can be decoded apart from the others.
WorkingValues StateAt(const VertexDeclaration& decl, Cursor block, WorkingValues start, uint32_t v);

// The tree transform: moves a vertex by the record's matrix.
void TransformVertex(const float m[16], LevVertex& v);

// Vertices first .. first + n - 1 of a packed copy as the conversion sees them: what the
// reference decoder gives, tree transform included, from a plan compiled from the declaration
// and run in loops over many vertices at once.
void DecodePacked(const VertexSource& src, uint32_t first, uint32_t n, LevVertex* out);

}  // namespace morvane
