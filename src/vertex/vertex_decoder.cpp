#include "vertex/vertex_decoder.h"

#include <bit>
#include <iterator>
#include <utility>

#include "vertex/element_types.h"

namespace morvane {

namespace {

enum : uint8_t { kX = 1, kY = 2, kZ = 4, kW = 8, kT = 16, kB = 32 };

uint8_t Written(uint8_t type) {
  uint8_t mask = 0;
  for (int c = 0; c < 4; ++c) {
    if (ElementRow(type).comp[c].from != CompFrom::kKeep) mask |= static_cast<uint8_t>(1 << c);
  }
  return mask;
}

uint8_t Read(const VertexElement& e) {
  switch (e.usage) {
    case POSITION:
    case NORMAL:
      return kX | kY | kZ;
    case TEXCOORD:
      switch (TexcoordOf(e.type, e.usage_index).op) {
        case TexRead::kNone:
          return 0;
        case TexRead::kUv:
          return kX | kY | kT | kB;
        default:
          return kX | kY;
      }
    case TANGENT:
    case BINORMAL:
      return kW;
    default:
      return 0;
  }
}

// One component as a row sets it.
template <CompFrom kFrom>
void SetComponent(Cursor& data, float& value) {
  if constexpr (kFrom == CompFrom::kZero) {
    value = 0.0f;
  } else if constexpr (kFrom == CompFrom::kOne) {
    value = 1.0f;
  } else if constexpr (kFrom == CompFrom::kF32) {
    value = data.f32();
  } else if constexpr (kFrom == CompFrom::kU8) {
    value = data.u8();
  } else if constexpr (kFrom == CompFrom::kI16) {
    value = data.i16();
  }
}

// The working components as an element of this type sets them, reading its bytes in order: the
// type's row, compiled into straight code.
template <uint8_t kType>
void SetComponentsOf(Cursor& data, WorkingValues& s) {
  SetComponent<ElementRow(kType).comp[0].from>(data, s.x);
  SetComponent<ElementRow(kType).comp[1].from>(data, s.y);
  SetComponent<ElementRow(kType).comp[2].from>(data, s.z);
  SetComponent<ElementRow(kType).comp[3].from>(data, s.w);
}

// The row of `type` among the table's, found by a chain of comparisons that the compiler keeps
// inline; a type without a row sets nothing.
template <size_t... kRow>
void SetComponentsIn(uint8_t type, Cursor& data, WorkingValues& s, std::index_sequence<kRow...>) {
  (void)((type == kElementTypes[kRow].type
              ? (SetComponentsOf<kElementTypes[kRow].type>(data, s), true)
              : false) ||
         ...);
}

void SetComponents(uint8_t type, Cursor& data, WorkingValues& s) {
  SetComponentsIn(type, data, s, std::make_index_sequence<std::size(kElementTypes)>{});
}

float ReadTexcoord(const TexcoordRead& r, float x, float frac) {
  switch (r.op) {
    case TexRead::kScale:
      return static_cast<float>(double{x} * r.scale);
    case TexRead::kUv:
      return static_cast<float>((double{x} + double{frac}) * r.scale);
    default:
      return x;
  }
}

// What the element's usage takes from the working values into the vertex, or into the
// fractions; `tex` is how it reads a texture coordinate.
void ReadUsage(const VertexElement& e, const TexcoordRead& tex, WorkingValues& s, LevVertex& v) {
  switch (e.usage) {
    case POSITION:
      v.px = s.x;
      v.py = s.y;
      v.pz = s.z;
      break;
    case NORMAL:
      // Stored in reverse byte order: the third component is normal x.
      v.nx = static_cast<float>((double{s.z} - 127.5) * double{kK2});
      v.ny = static_cast<float>((double{s.y} - 127.5) * double{kK2});
      v.nz = static_cast<float>((double{s.x} - 127.5) * double{kK2});
      break;
    case TEXCOORD:
      if (tex.op == TexRead::kNone) break;
      if (e.usage_index == 0) {
        v.u = ReadTexcoord(tex, s.x, s.t);
        v.v = ReadTexcoord(tex, s.y, s.b);
      } else {
        v.lu = ReadTexcoord(tex, s.x, s.t);
        v.lv = ReadTexcoord(tex, s.y, s.b);
      }
      break;
    case TANGENT:
      s.t = static_cast<float>(double{s.w} * double{kK1});
      break;
    case BINORMAL:
      s.b = static_cast<float>(double{s.w} * double{kK1});
      break;
    default:
      break;
  }
}

}  // namespace

bool ReadsUnsetValues(const VertexDeclaration& decl) {
  uint8_t written = 0;
  for (uint32_t i = 0; i < decl.n; ++i) {
    const VertexElement& e = decl.el[i];
    written |= Written(e.type);
    if ((Read(e) & ~written) != 0) return true;
    if (e.usage == TANGENT) written |= kT;
    if (e.usage == BINORMAL) written |= kB;
  }
  return false;
}

bool UsageKnown(uint8_t usage) {
  return usage == POSITION || usage == NORMAL || usage == TEXCOORD || usage == TANGENT ||
         usage == BINORMAL || usage == COLOR;
}

uint32_t ElementSize(uint8_t type) {
  return ElementRow(type).size;
}

bool SecondTexcoordUnreadable(const VertexElement& e) {
  return e.usage == TEXCOORD && e.usage_index == 1 &&
         TexcoordOf(e.type, e.usage_index).op == TexRead::kNone;
}

void AnalyseDeclaration(VertexDeclaration& decl) {
  decl.stride = 0;
  decl.prints = false;
  for (uint32_t i = 0; i < decl.n; ++i) {
    const VertexElement& e = decl.el[i];
    decl.stride += ElementSize(e.type);
    if (ElementSize(e.type) == 0 || e.method != 0 || !UsageKnown(e.usage) ||
        SecondTexcoordUnreadable(e)) {
      decl.prints = true;
    }
  }
}

bool MayCarryMarker(const VertexDeclaration& decl) {
  bool normal = false;
  for (uint32_t i = 0; i < decl.n; ++i) {
    if (decl.el[i].usage != NORMAL) continue;
    if (decl.el[i].type != D3DCOLOR) return true;
    normal = true;
  }
  return !normal;
}

void DecodeVertices(const VertexDeclaration& decl, Cursor data, uint32_t count, WorkingValues& s,
                    LevVertex* out) {
  TexcoordRead tex[kMaxElements];
  for (uint32_t i = 0; i < decl.n; ++i)
    tex[i] = TexcoordOf(decl.el[i].type, decl.el[i].usage_index);
  for (uint32_t k = 0; k < count; ++k) {
    LevVertex v{0, 0, 0, kNormalMarker, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < decl.n; ++i) {
      const VertexElement& e = decl.el[i];
      SetComponents(e.type, data, s);
      ReadUsage(e, tex[i], s, v);
    }
    if (out) out[k] = v;
  }
}

WorkingValues StateAt(const VertexDeclaration& decl, Cursor block, WorkingValues start,
                      uint32_t v) {
  // A value the declaration never sets stays at its start; every other one is set again within
  // two vertices (a fraction from a component that the vertex sets after it), so decoding the
  // two vertices before v from `start` gives exactly what decoding all of them would.
  uint32_t from = v >= 2 ? v - 2 : 0;
  DecodeVertices(decl, block.window(size_t{from} * decl.stride, size_t{v - from} * decl.stride),
                 v - from, start, nullptr);
  return start;
}

void TransformVertex(const float m[16], LevVertex& v) {
  double x = v.px, y = v.py, z = v.pz;
  float x1 = static_cast<float>(x * m[0] + y * m[4] + z * m[8] + m[12]);
  float y1 = static_cast<float>(x * m[1] + y * m[5] + z * m[9] + m[13]);
  float z1 = static_cast<float>(x * m[2] + y * m[6] + z * m[10] + m[14]);
  v.px = static_cast<float>(double{x1} + m[3]);
  v.py = static_cast<float>(double{y1} + m[7]);
  v.pz = static_cast<float>(double{z1} + m[11]);
  double nx = v.nx, ny = v.ny, nz = v.nz;
  v.nx = static_cast<float>(nx * m[0] + ny * m[4] + nz * m[8]);
  v.ny = static_cast<float>(nx * m[1] + ny * m[5] + nz * m[9]);
  v.nz = static_cast<float>(nx * m[2] + ny * m[6] + nz * m[10]);
}

}  // namespace morvane
