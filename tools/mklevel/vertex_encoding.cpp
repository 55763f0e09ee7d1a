#include "vertex_encoding.h"

#include <cmath>

#include "geometry.h"
#include "prng.h"
#include "vertex_layouts.h"

namespace morvane::mklevel {

namespace {

constexpr uint64_t kAttributeSalt = 0xA076'1D64'78BD'642Full;

// One vertex before it is packed: its place in the grid and its random bits.
struct VertexSource {
  uint32_t c = 0, r = 0;
  float pos[3] = {};
  float lmap[2] = {};  // in 2^-15 steps
  uint64_t attr = 0;
  bool upright = false;  // faces z, as trees and walls do, instead of up
};

struct GridWalk {
  uint32_t c = 0, r = 0, rows = 0;
};

VertexSource SourceAt(const Geometry& g, uint32_t k, const GridWalk& w) {
  VertexSource v;
  v.c = w.c;
  v.r = w.r;
  GridPosition(g, k, w.c, w.r, v.pos);
  v.lmap[0] = static_cast<float>(g.columns > 1 ? w.c * 32767 / (g.columns - 1) : 0);
  v.lmap[1] = static_cast<float>(w.rows > 1 ? w.r * 32767 / (w.rows - 1) : 0);
  v.attr = HashAt(g.stream ^ kAttributeSalt, k);
  v.upright = g.tree || PositionType(kLayouts[g.layout]) == kFloat2;
  return v;
}

void Advance(const Geometry& g, GridWalk& w) {
  if (++w.c == g.columns) {
    w.c = 0;
    ++w.r;
  }
}

// Small signed jitter of a normal byte around the middle of its range.
float Lean(uint64_t bits) {
  return static_cast<float>(116 + (bits & 0x17));
}

float Byte(uint64_t bits) {
  return static_cast<float>(bits & 0xFF);
}

bool IsFloat(uint8_t type) {
  return type == kFloat2 || type == kFloat3;
}

// A float normal leans up to 55 degrees from up (from z when upright) and uses every bit of
// its floats: below 63.75 a value loses bits when 127.5 is taken off in single precision.
void FloatNormal(const VertexSource& v, float out[4]) {
  uint64_t m = Mix64(v.attr);
  double lx = (Unit(m) * 2.0 - 1.0) * 1.4, lz = (Unit(m >> 24) * 2.0 - 1.0) * 1.4;
  double len = std::sqrt(lx * lx + 1.0 + lz * lz);
  double dir[3] = {lx / len, (v.upright ? lz : 1.0) / len, (v.upright ? 1.0 : lz) / len};
  for (int i = 0; i < 3; ++i) out[2 - i] = static_cast<float>(127.5 + 127.5 * dir[i]);
  out[3] = 1;
}

// An element's values as numbers before they are packed by its type: whole numbers for the
// integer types.
void ElementValues(const LayoutElement& e, const VertexSource& v, float out[4]) {
  uint64_t a = v.attr;
  out[0] = out[1] = out[2] = out[3] = 0;
  switch (e.usage) {
    case kPosition:
      out[0] = v.pos[0], out[1] = v.pos[1], out[2] = v.pos[2], out[3] = 1;
      break;
    case kNormal:
      // Stored reversed: the first value is z, the third x.
      if (IsFloat(e.type)) {
        FloatNormal(v, out);
        break;
      }
      out[0] = v.upright ? 255 - static_cast<float>(a & 7) : Lean(a >> 3);
      out[1] = v.upright ? Lean(a >> 3) : 255 - static_cast<float>(a & 7);
      out[2] = Lean(a >> 8);
      out[3] = Byte(a >> 16);
      break;
    case kTangent:
      if (IsFloat(e.type)) {
        out[0] = 1;
      } else {
        out[0] = 128, out[1] = 128, out[2] = 255;
        out[3] = Byte(a >> 24);  // fraction added to u
      }
      break;
    case kBinormal:
      if (IsFloat(e.type)) {
        out[v.upright ? 1 : 2] = 1;
      } else {
        out[0] = v.upright ? 128 : 255, out[1] = v.upright ? 255 : 128, out[2] = 128;
        out[3] = Byte(a >> 32);  // fraction added to v
      }
      break;
    case kTexcoord:
      if (e.usage_index == 1) {
        out[0] = v.lmap[0], out[1] = v.lmap[1];
      } else if (e.type == kFloat2) {
        out[0] = static_cast<float>(v.c) * 0.25f, out[1] = static_cast<float>(v.r) * 0.25f;
      } else {
        // A quarter repeat per column, wrapping every 16 repeats to stay within the shorts.
        uint32_t step = e.type == kShort4 ? 512 : 256, mask = e.type == kShort4 ? 0x7FFF : 0x3FFF;
        out[0] = static_cast<float>((v.c * step) & mask);
        out[1] = static_cast<float>((v.r * step) & mask);
      }
      break;
    default: {  // a colour
      uint64_t m = Mix64(a ^ kAttributeSalt);
      float scale = IsFloat(e.type) ? 1.0f / 255.0f : 1.0f;
      for (int i = 0; i < 3; ++i) out[i] = Byte(m >> (8 * i)) * scale;
      out[3] = 255 * scale;
      break;
    }
  }
}

uint8_t* Pack(uint8_t* p, uint8_t type, const float v[4]) {
  switch (type) {
    case kFloat2:
    case kFloat3: {
      int n = type == kFloat2 ? 2 : 3;
      for (int i = 0; i < n; ++i) StoreF32(p + 4 * i, v[i]);
      return p + 4 * n;
    }
    case kD3dColor:
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v[i]);
      return p + 4;
    default: {
      int n = type == kShort2 ? 2 : 4;
      for (int i = 0; i < n; ++i)
        StoreU16(p + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(v[i])));
      return p + 2 * n;
    }
  }
}

void EncodeVertex(const Layout& layout, const VertexSource& v, uint8_t* p) {
  float values[4];
  for (uint32_t i = 0; i < layout.n; ++i) {
    ElementValues(layout.el[i], v, values);
    p = Pack(p, layout.el[i].type, values);
  }
}

void PutElement(ByteSink& sink, uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage,
                uint8_t usage_index) {
  uint8_t* p = Reserve(sink, 8);
  StoreU16(p, stream);
  StoreU16(p + 2, offset);
  p[4] = type;
  p[5] = 0;  // method
  p[6] = usage;
  p[7] = usage_index;
}

}  // namespace

uint32_t Stride(uint32_t layout) {
  return LayoutStride(kLayouts[layout]);
}

uint32_t DeclarationBytes(uint32_t layout) {
  return 8 * (kLayouts[layout].n + 1);
}

void WriteDeclaration(ByteSink& sink, uint32_t layout) {
  const Layout& l = kLayouts[layout];
  uint32_t offset = 0;
  for (uint32_t i = 0; i < l.n; ++i) {
    const LayoutElement& e = l.el[i];
    PutElement(sink, 0, static_cast<uint16_t>(offset), e.type, e.usage, e.usage_index);
    offset += TypeBytes(e.type);
  }
  PutElement(sink, 0xFF, 0, 17, 0, 0);  // the end record: stream 0xFF, type UNUSED
}

void WriteVertices(ByteSink& sink, const Geometry& g) {
  const Layout& layout = kLayouts[g.layout];
  uint32_t stride = LayoutStride(layout);
  GridWalk w{0, 0, GridRows(g)};
  for (uint32_t k = 0; k < g.v_cnt; ++k) {
    EncodeVertex(layout, SourceAt(g, k, w), Reserve(sink, stride));
    Advance(g, w);
  }
}

void EncodeVertices(const Geometry& g, uint8_t* out) {
  const Layout& layout = kLayouts[g.layout];
  uint32_t stride = LayoutStride(layout);
  GridWalk w{0, 0, GridRows(g)};
  for (uint32_t k = 0; k < g.v_cnt; ++k, out += stride) {
    EncodeVertex(layout, SourceAt(g, k, w), out);
    Advance(g, w);
  }
}

MeantVertex MeanVertex(const Geometry& g, uint32_t k) {
  const Layout& layout = kLayouts[g.layout];
  VertexSource v = SourceAt(g, k, GridWalk{k % g.columns, k / g.columns, GridRows(g)});
  MeantVertex m;
  float values[4];
  for (uint32_t i = 0; i < layout.n; ++i) {
    const LayoutElement& e = layout.el[i];
    ElementValues(e, v, values);
    if (e.usage == kPosition) {
      for (int a = 0; a < 3; ++a) m.pos[a] = values[a];
    } else if (e.usage == kNormal) {
      m.has_normal = true;
      for (int a = 0; a < 3; ++a)
        m.normal[a] = static_cast<float>((double{values[2 - a]} - 127.5) / 127.5);
    } else if (e.usage == kTexcoord && e.usage_index == 1) {
      m.has_lmap = true;
      for (int a = 0; a < 2; ++a) m.lmap[a] = static_cast<float>(double{values[a]} / 32768);
    } else if (e.usage == kTexcoord) {
      m.has_uv = true;
      double unit = e.type == kFloat2 ? 1 : e.type == kShort4 ? 2048 : 1024;
      for (int a = 0; a < 2; ++a) m.uv[a] = static_cast<float>(double{values[a]} / unit);
      m.uv_slack = e.type == kShort2 ? 1.0f / 1024 : 0.0f;
    }
  }
  return m;
}

}  // namespace morvane::mklevel
