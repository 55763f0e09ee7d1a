#include "geometry.h"

#include <algorithm>

#include "prng.h"

namespace morvane::mklevel {

namespace {

// Vertex element records as the level stores them: stream, offset, type, method, usage, index.
struct Element {
  uint16_t stream, offset;
  uint8_t type, method, usage, usage_index;
};

constexpr uint8_t kFloat2 = 1, kFloat3 = 2, kColor = 4, kShort2 = 6, kUnused = 17;
constexpr uint8_t kPosition = 0, kNormal = 3, kTexcoord = 5, kTangent = 6, kBinormal = 7;

constexpr Element kCompressedDecl[] = {
    {0, 0, kFloat3, 0, kPosition, 0},  {0, 12, kColor, 0, kNormal, 0},
    {0, 16, kColor, 0, kTangent, 0},   {0, 20, kColor, 0, kBinormal, 0},
    {0, 24, kShort2, 0, kTexcoord, 0}, {0, 28, kShort2, 0, kTexcoord, 1},
};
constexpr Element kPlainDecl[] = {
    {0, 0, kFloat3, 0, kPosition, 0},
    {0, 12, kFloat2, 0, kTexcoord, 0},
};
constexpr Element kEndElement = {0xFF, 0, kUnused, 0, 0, 0};

constexpr uint32_t kMaxGridColumns = 512;
constexpr uint64_t kAttributeSalt = 0xA076'1D64'78BD'642Full;

uint32_t CeilSqrt(uint32_t v) {
  uint32_t r = 1;
  while (static_cast<uint64_t>(r) * r < v) ++r;
  return r;
}

void PutElement(ByteSink& sink, const Element& e) {
  uint8_t* p = Reserve(sink, 8);
  StoreU16(p, e.stream);
  StoreU16(p + 2, e.offset);
  p[4] = e.type;
  p[5] = e.method;
  p[6] = e.usage;
  p[7] = e.usage_index;
}

uint32_t Rows(const Geometry& g) {
  return (g.v_cnt + g.columns - 1) / g.columns;
}

// Small signed jitter of a normal byte around the middle of its range.
uint8_t Lean(uint64_t bits) {
  return static_cast<uint8_t>(116 + (bits & 0x17));
}

void EncodeCompressed(uint8_t* p, const Geometry& g, uint32_t c, uint32_t r, uint32_t rows,
                      const float pos[3], uint64_t attr) {
  StoreF32(p, pos[0]);
  StoreF32(p + 4, pos[1]);
  StoreF32(p + 8, pos[2]);
  // Colour bytes hold the normal reversed: byte 0 is z, byte 2 is x.
  uint8_t* n = p + 12;
  if (g.tree) {
    n[0] = static_cast<uint8_t>(255 - (attr & 7));
    n[1] = Lean(attr >> 3);
  } else {
    n[0] = Lean(attr >> 3);
    n[1] = static_cast<uint8_t>(255 - (attr & 7));
  }
  n[2] = Lean(attr >> 8);
  n[3] = static_cast<uint8_t>(attr >> 16);
  uint8_t* t = p + 16;
  t[0] = 128;
  t[1] = 128;
  t[2] = 255;
  t[3] = static_cast<uint8_t>(attr >> 24);  // fraction added to u
  uint8_t* b = p + 20;
  b[0] = g.tree ? 128 : 255;
  b[1] = g.tree ? 255 : 128;
  b[2] = 128;
  b[3] = static_cast<uint8_t>(attr >> 32);  // fraction added to v
  StoreU16(p + 24, static_cast<uint16_t>((c * 256) & 0x3FFF));
  StoreU16(p + 26, static_cast<uint16_t>((r * 256) & 0x3FFF));
  uint32_t lu = g.columns > 1 ? c * 32767 / (g.columns - 1) : 0;
  uint32_t lv = rows > 1 ? r * 32767 / (rows - 1) : 0;
  StoreU16(p + 28, static_cast<uint16_t>(lu));
  StoreU16(p + 30, static_cast<uint16_t>(lv));
}

void EncodePlain(uint8_t* p, uint32_t c, uint32_t r, const float pos[3]) {
  StoreF32(p, pos[0]);
  StoreF32(p + 4, pos[1]);
  StoreF32(p + 8, pos[2]);
  StoreF32(p + 12, static_cast<float>(c) * 0.25f);
  StoreF32(p + 16, static_cast<float>(r) * 0.25f);
}

void PositionAt(const Geometry& g, uint32_t k, uint32_t c, uint32_t r, float out[3]) {
  uint64_t bits = HashAt(g.stream, k);
  float jx = static_cast<float>(bits & 0xFFFF) * (0.5f / 65536.0f) - 0.25f;
  float jz = static_cast<float>((bits >> 16) & 0xFFFF) * (0.5f / 65536.0f) - 0.25f;
  float h = static_cast<float>((bits >> 32) & 0xFFFF) * (1.0f / 65536.0f);
  float s = g.spacing;
  if (g.tree) {
    float half = 0.5f * static_cast<float>(g.columns - 1);
    out[0] = (static_cast<float>(c) - half + jx) * s;
    out[1] = (static_cast<float>(r) + h * 0.2f) * s;
    out[2] = jz * s;
  } else {
    out[0] = g.origin[0] + (static_cast<float>(c) + jx) * s;
    out[1] = g.origin[1] + h * 0.5f * s;
    out[2] = g.origin[2] + (static_cast<float>(r) + jz) * s;
  }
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

uint32_t Stride(DeclKind kind) {
  return kind == DeclKind::kPlain ? kPlainStride : kCompressedStride;
}

uint32_t DeclarationBytes(DeclKind kind) {
  size_t n = kind == DeclKind::kPlain ? std::size(kPlainDecl) : std::size(kCompressedDecl);
  return static_cast<uint32_t>(8 * (n + 1));
}

void WriteDeclaration(ByteSink& sink, DeclKind kind) {
  if (kind == DeclKind::kPlain) {
    for (const Element& e : kPlainDecl) PutElement(sink, e);
  } else {
    for (const Element& e : kCompressedDecl) PutElement(sink, e);
  }
  PutElement(sink, kEndElement);
}

uint32_t GridColumns(uint32_t v_cnt, uint32_t faces_permille) {
  if (v_cnt < 4) return 2;
  uint32_t sq = CeilSqrt(v_cnt);
  uint32_t rows = sq;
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
  if (full >= 1) quads = uint64_t{full - 1} * (columns - 1) + (rem > 1 ? rem - 1 : 0);
  if (quads == 0) return v_cnt >= 3 ? v_cnt - 2 : 0;  // too thin for a quad: a strip
  return static_cast<uint32_t>(2 * quads);
}

void VertexPosition(const Geometry& g, uint32_t k, float out[3]) {
  PositionAt(g, k, k % g.columns, k / g.columns, out);
}

void WriteVertices(ByteSink& sink, const Geometry& g, DeclKind kind) {
  uint32_t rows = Rows(g);
  uint32_t c = 0, r = 0;
  float pos[3];
  for (uint32_t k = 0; k < g.v_cnt; ++k) {
    PositionAt(g, k, c, r, pos);
    if (kind == DeclKind::kPlain) {
      EncodePlain(Reserve(sink, kPlainStride), c, r, pos);
    } else {
      uint64_t attr = HashAt(g.stream ^ kAttributeSalt, k);
      EncodeCompressed(Reserve(sink, kCompressedStride), g, c, r, rows, pos, attr);
    }
    if (++c == g.columns) {
      c = 0;
      ++r;
    }
  }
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
  for (uint32_t c = 0; c + 1 < rem; ++c) PutQuad(sink, (full - 1) * w + c, w);
}

void GeometryBounds(const Geometry& g, float bbox[6]) {
  float p[3];
  uint32_t c = 0, r = 0;
  for (uint32_t k = 0; k < g.v_cnt; ++k) {
    PositionAt(g, k, c, r, p);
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
