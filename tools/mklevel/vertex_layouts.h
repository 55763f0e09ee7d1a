#pragma once
// The vertex declarations mklevel can write: each a named list of elements, packed back to back
// in list order. Every one of them decodes without a message.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morvane::mklevel {

// Element types and usages as the declaration records store them.
inline constexpr uint8_t kFloat2 = 1, kFloat3 = 2, kD3dColor = 4, kShort2 = 6, kShort4 = 7;
inline constexpr uint8_t kPosition = 0, kNormal = 3, kTexcoord = 5, kTangent = 6, kBinormal = 7,
                         kColor = 10;

inline constexpr uint32_t kMaxLayoutElements = 9;  // a tenth element would be reported

struct LayoutElement {
  uint8_t type = 0, usage = 0, usage_index = 0;
};

struct Layout {
  const char* name;
  uint32_t n;
  LayoutElement el[kMaxLayoutElements];
};

// The order is the cycle of --decl all. The first two are the compressed and plain
// declarations of --decl compressed, plain and mix; the first one sets the tangent and
// binormal fractions that uv-first reads before its own.
inline constexpr Layout kLayouts[] = {
    {"compressed",
     6,
     {{kFloat3, kPosition, 0},
      {kD3dColor, kNormal, 0},
      {kD3dColor, kTangent, 0},
      {kD3dColor, kBinormal, 0},
      {kShort2, kTexcoord, 0},
      {kShort2, kTexcoord, 1}}},
    {"plain", 2, {{kFloat3, kPosition, 0}, {kFloat2, kTexcoord, 0}}},
    {"no-lightmap",
     5,
     {{kFloat3, kPosition, 0},
      {kD3dColor, kNormal, 0},
      {kD3dColor, kTangent, 0},
      {kD3dColor, kBinormal, 0},
      {kShort2, kTexcoord, 0}}},
    {"colour",
     4,
     {{kFloat3, kPosition, 0},
      {kD3dColor, kNormal, 0},
      {kFloat2, kTexcoord, 0},
      {kD3dColor, kColor, 0}}},
    // The texture coordinates come before the tangent and binormal: their fractions are the
    // previous vertex's.
    {"uv-first",
     6,
     {{kFloat3, kPosition, 0},
      {kShort2, kTexcoord, 0},
      {kD3dColor, kNormal, 0},
      {kD3dColor, kTangent, 0},
      {kD3dColor, kBinormal, 0},
      {kShort2, kTexcoord, 1}}},
    {"short-uv", 2, {{kFloat3, kPosition, 0}, {kShort4, kTexcoord, 0}}},
    {"no-normal",
     5,
     {{kFloat3, kPosition, 0},
      {kD3dColor, kTangent, 0},
      {kD3dColor, kBinormal, 0},
      {kShort2, kTexcoord, 0},
      {kShort2, kTexcoord, 1}}},
    // Two position coordinates: the piece stands upright in the plane z = 0.
    {"wall",
     4,
     {{kFloat2, kPosition, 0},
      {kD3dColor, kNormal, 0},
      {kFloat2, kTexcoord, 0},
      {kShort2, kTexcoord, 1}}},
    {"float-normal",
     4,
     {{kFloat3, kNormal, 0},
      {kFloat3, kPosition, 0},
      {kShort4, kTexcoord, 0},
      {kFloat3, kColor, 0}}},
    // Whole-number positions; the tangent and binormal fractions come from the fourth shorts.
    {"short-frame",
     6,
     {{kShort4, kPosition, 0},
      {kShort4, kNormal, 0},
      {kShort4, kTangent, 0},
      {kShort4, kBinormal, 0},
      {kShort2, kTexcoord, 0},
      {kShort2, kColor, 0}}},
    {"binormal-first",
     6,
     {{kFloat3, kPosition, 0},
      {kD3dColor, kBinormal, 0},
      {kD3dColor, kTangent, 0},
      {kShort2, kTexcoord, 1},
      {kD3dColor, kNormal, 0},
      {kShort2, kTexcoord, 0}}},
    // Float tangent and binormal: their fourth component is 1, a fraction of 1/255.
    {"float-frame",
     6,
     {{kFloat3, kPosition, 0},
      {kFloat3, kTangent, 0},
      {kFloat3, kBinormal, 0},
      {kShort2, kTexcoord, 0},
      {kFloat2, kColor, 0},
      {kShort4, kColor, 1}}},
};

inline constexpr uint32_t kLayoutCount = static_cast<uint32_t>(std::size(kLayouts));
inline constexpr uint32_t kCompressedLayout = 0, kPlainLayout = 1;

inline constexpr uint32_t TypeBytes(uint8_t type) {
  switch (type) {
    case kFloat2:
    case kShort4:
      return 8;
    case kFloat3:
      return 12;
    case kD3dColor:
    case kShort2:
      return 4;
    default:
      return 0;
  }
}

inline constexpr uint32_t LayoutStride(const Layout& layout) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < layout.n; ++i) s += TypeBytes(layout.el[i].type);
  return s;
}

inline constexpr uint8_t PositionType(const Layout& layout) {
  for (uint32_t i = 0; i < layout.n; ++i)
    if (layout.el[i].usage == kPosition) return layout.el[i].type;
  return 0;
}

inline std::span<const Layout> Layouts() {
  return kLayouts;
}

// Index in kLayouts, or kLayoutCount when no layout has that name.
uint32_t FindLayout(std::string_view name);
// "FLOAT3 POSITION, D3DCOLOR NORMAL, ..., SHORT2 TEXCOORD1".
std::string DescribeLayout(const Layout& layout);

}  // namespace morvane::mklevel
