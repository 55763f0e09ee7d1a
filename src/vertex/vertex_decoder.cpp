#include "vertex/vertex_decoder.h"

#include <bit>

namespace morvane {

namespace {

enum : uint8_t { kX = 1, kY = 2, kZ = 4, kW = 8, kT = 16, kB = 32 };

uint8_t Written(uint8_t type) {
  switch (type) {
    case FLOAT2:
    case FLOAT3:
    case D3DCOLOR:
    case SHORT4:
      return kX | kY | kZ | kW;
    case SHORT2:
      return kX | kY;
    default:
      return 0;
  }
}

uint8_t Read(const VertexElement& e) {
  switch (e.usage) {
    case POSITION:
    case NORMAL:
      return kX | kY | kZ;
    case TEXCOORD:
      if (e.usage_index == 0 && e.type == SHORT2) return kX | kY | kT | kB;
      if (e.usage_index == 0 && (e.type == FLOAT2 || e.type == SHORT4)) return kX | kY;
      if (e.usage_index == 1 && e.type == SHORT2) return kX | kY;
      return 0;
    case TANGENT:
    case BINORMAL:
      return kW;
    default:
      return 0;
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
  switch (type) {
    case FLOAT2:
      return 8;
    case FLOAT3:
      return 12;
    case D3DCOLOR:
    case SHORT2:
      return 4;
    case SHORT4:
      return 8;
    default:
      return 0;
  }
}

void AnalyseDeclaration(VertexDeclaration& decl) {
  decl.stride = 0;
  decl.prints = false;
  for (uint32_t i = 0; i < decl.n; ++i) {
    const VertexElement& e = decl.el[i];
    decl.stride += ElementSize(e.type);
    if (ElementSize(e.type) == 0 || e.method != 0 || !UsageKnown(e.usage) ||
        (e.usage == TEXCOORD && e.usage_index == 1 && e.type != SHORT2)) {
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
  for (uint32_t k = 0; k < count; ++k) {
    LevVertex v{0, 0, 0, kNormalMarker, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < decl.n; ++i) {
      const VertexElement& e = decl.el[i];
      switch (e.type) {
        case FLOAT2:
          s.x = data.f32();
          s.y = data.f32();
          s.z = 0.0f;
          s.w = 1.0f;
          break;
        case FLOAT3:
          s.x = data.f32();
          s.y = data.f32();
          s.z = data.f32();
          s.w = 1.0f;
          break;
        case D3DCOLOR:
          s.x = data.u8();
          s.y = data.u8();
          s.z = data.u8();
          s.w = data.u8();
          break;
        case SHORT2:
          s.x = data.i16();
          s.y = data.i16();
          break;
        case SHORT4:
          s.x = data.i16();
          s.y = data.i16();
          s.z = data.i16();
          s.w = data.i16();
          break;
        default:
          break;
      }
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
          if (e.usage_index == 0) {
            if (e.type == FLOAT2) {
              v.u = s.x;
              v.v = s.y;
            } else if (e.type == SHORT2) {
              v.u = static_cast<float>((double{s.x} + double{s.t}) * 0x1p-10);
              v.v = static_cast<float>((double{s.y} + double{s.b}) * 0x1p-10);
            } else if (e.type == SHORT4) {
              v.u = static_cast<float>(double{s.x} * 0x1p-11);
              v.v = static_cast<float>(double{s.y} * 0x1p-11);
            }
          } else if (e.usage_index == 1 && e.type == SHORT2) {
            v.lu = static_cast<float>(double{s.x} * 0x1p-15);
            v.lv = static_cast<float>(double{s.y} * 0x1p-15);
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
