/*
 * Turns a vertex count into a jittered grid: how wide it is, how many triangles it holds, where
 * its vertices stand and which box encloses them. Positions are computed from the geometry's
 * stream and the vertex index rather than stored, so repeated passes over one geometry agree. The
 * triangle count and the triangle writer apply the same rule for incomplete rows and thin shapes,
 * and the two must change together.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

#include "prng.h"
#include "vertex_layouts.h"

namespace morvane::mklevel {

namespace {

constexpr uint32_t kMaxGridColumns = 512;

uint32_t CeilSqrt(uint32_t v) {
  uint32_t r = 1;
  while (static_cast<uint64_t>(r) * r < v) ++r;
  return r;
}

void Grow(float bbox[6], const float p[3]) {
  for (int a = 0; a < 3; ++a) {
    bbox[a] = std::min(bbox[a], p[a]);
    bbox[3 + a] = std::max(bbox[3 + a], p[a]);
  }
}

void StartBox(float bbox[6], const float p[3]) {
  for (int a = 0; a < 3; ++a) bbox[a] = bbox[3 + a] = p[a];
}

// Writes two triangles, (i00, i10, i01) and (i01, i10, i11), which share a diagonal and wind the
// same way. Indices are stored in 16 bits, so i11 must not exceed 65535.
void PutQuad(ByteSink& sink, uint32_t i00, uint32_t w) {
  uint32_t i01 = i00 + 1, i10 = i00 + w, i11 = i10 + 1;
  uint8_t* p = Reserve(sink, 12);
  StoreU16(p, static_cast<uint16_t>(i00));
  StoreU16(p + 2, static_cast<uint16_t>(i10));
  StoreU16(p + 4, static_cast<uint16_t>(i01));
  StoreU16(p + 6, static_cast<uint16_t>(i01));
  StoreU16(p + 8, static_cast<uint16_t>(i10));
  StoreU16(p + 10, static_cast<uint16_t>(i11));
}

}  // namespace

uint32_t GridColumns(uint32_t v_cnt, uint32_t faces_permille) {
  if (v_cnt < 4) return 2;
  uint32_t sq = CeilSqrt(v_cnt);
  uint32_t rows = sq;
  // At 2000 the gap would be zero and the division below impossible, so the square shape stays.
  // For 100 vertices at 1500 the gap is 500, giving 4 rows and 25 columns, which makes 144
  // triangles.
  if (faces_permille < 2000) {
    // A grid of R rows has about 2 (1 - 1/R) triangles per vertex.
    uint32_t gap = 2000 - faces_permille;
    rows = std::max<uint32_t>(2, (2000 + gap / 2) / gap);
  }
  // Big pieces stay compact, at the cost of a few more triangles per vertex.
  uint32_t w = std::min(std::max((v_cnt + rows - 1) / rows, sq), std::max(sq, kMaxGridColumns));
  return std::max<uint32_t>(w, 2);
}

uint32_t GridTriangles(uint32_t v_cnt, uint32_t columns) {
  uint32_t full = v_cnt / columns, rem = v_cnt % columns;
  uint64_t quads = 0;
  // An incomplete last row of rem vertices adds rem - 1 quads. With 10 vertices in 4 columns there
  // are 3 + 1 quads, so 8 triangles.
  if (full >= 1) quads = uint64_t{full - 1} * (columns - 1) + (rem > 1 ? rem - 1 : 0);
  if (quads == 0) return v_cnt >= 3 ? v_cnt - 2 : 0;  // too thin for a quad: a strip
  return static_cast<uint32_t>(2 * quads);
}

uint32_t GridRows(const Geometry& g) {
  return (g.v_cnt + g.columns - 1) / g.columns;
}

void GridPosition(const Geometry& g, uint32_t k, uint32_t c, uint32_t r, float out[3]) {
  // One hash supplies three separate 16-bit fields: the sideways shifts stay within a quarter
  // step, and the height fraction stays below 1.
  uint64_t bits = HashAt(g.stream, k);
  float jx = static_cast<float>(bits & 0xFFFF) * (0.5f / 65536.0f) - 0.25f;
  float jz = static_cast<float>((bits >> 16) & 0xFFFF) * (0.5f / 65536.0f) - 0.25f;
  float h = static_cast<float>((bits >> 32) & 0xFFFF) * (1.0f / 65536.0f);
  uint8_t type = PositionType(kLayouts[g.layout]);
  // Whole-number positions need a step of at least 1 to keep neighbours apart.
  float s = type == kShort4 ? std::max(g.spacing, 1.0f) : g.spacing;
  // Trees are centred on x = 0 and ignore the origin, because their transform places them in the
  // level.
  if (g.tree) {
    float half = 0.5f * static_cast<float>(g.columns - 1);
    out[0] = (static_cast<float>(c) - half + jx) * s;
    out[1] = (static_cast<float>(r) + h * 0.2f) * s;
    out[2] = type == kFloat2 ? 0.0f : jz * s;
  } else if (type == kFloat2) {
    out[0] = g.origin[0] + (static_cast<float>(c) + jx) * s;
    out[1] = g.origin[1] + (static_cast<float>(r) + h * 0.2f) * s;
    out[2] = 0.0f;
  } else {
    out[0] = g.origin[0] + (static_cast<float>(c) + jx) * s;
    out[1] = g.origin[1] + h * 0.5f * s;
    out[2] = g.origin[2] + (static_cast<float>(r) + jz) * s;
  }
  if (type == kShort4)
    for (int a = 0; a < 3; ++a) out[a] = std::nearbyint(out[a]);
}

void VertexPosition(const Geometry& g, uint32_t k, float out[3]) {
  GridPosition(g, k, k % g.columns, k / g.columns, out);
}

void WriteTriangles(ByteSink& sink, const Geometry& g) {
  uint32_t w = g.columns, v = g.v_cnt;
  uint32_t full = v / w, rem = v % w;
  uint64_t quads = full >= 1 ? uint64_t{full - 1} * (w - 1) + (rem > 1 ? rem - 1 : 0) : 0;
  if (quads == 0) {
    for (uint32_t j = 0; j + 2 < v; ++j) {
      uint8_t* p = Reserve(sink, 6);
      StoreU16(p, static_cast<uint16_t>(j));
      StoreU16(p + 2, static_cast<uint16_t>(j + 1));
      StoreU16(p + 4, static_cast<uint16_t>(j + 2));
    }
    return;
  }
  for (uint32_t r = 0; r + 1 < full; ++r)
    for (uint32_t c = 0; c + 1 < w; ++c) PutQuad(sink, r * w + c, w);
  // Joins the last full row to the incomplete one, stopping where the incomplete row ends.
  for (uint32_t c = 0; c + 1 < rem; ++c) PutQuad(sink, (full - 1) * w + c, w);
}

// Column and row are counted along with k to avoid a division per vertex. With no vertices the box
// is left untouched.
void GeometryBounds(const Geometry& g, float bbox[6]) {
  float p[3];
  uint32_t c = 0, r = 0;
  for (uint32_t k = 0; k < g.v_cnt; ++k) {
    GridPosition(g, k, c, r, p);
    if (k == 0) StartBox(bbox, p);
    Grow(bbox, p);
    if (++c == g.columns) {
      c = 0;
      ++r;
    }
  }
}

void TransformedBounds(const Geometry& g, const float m[16], float bbox[6]) {
  float p[3];
  for (uint32_t k = 0; k < g.v_cnt; ++k) {
    VertexPosition(g, k, p);
    double x = p[0], y = p[1], z = p[2];
    // Points are row vectors, with the translation in m[12] to m[14]. Each sum is rounded to float
    // before the last column is added in the next step; merging the two steps could change the
    // last bits of the box.
    float x1 = static_cast<float>(x * m[0] + y * m[4] + z * m[8] + m[12]);
    float y1 = static_cast<float>(x * m[1] + y * m[5] + z * m[9] + m[13]);
    float z1 = static_cast<float>(x * m[2] + y * m[6] + z * m[10] + m[14]);
    float q[3] = {static_cast<float>(double{x1} + m[3]), static_cast<float>(double{y1} + m[7]),
                  static_cast<float>(double{z1} + m[11])};
    if (k == 0) StartBox(bbox, q);
    Grow(bbox, q);
  }
}

}  // namespace morvane::mklevel
