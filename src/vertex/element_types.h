#pragma once
// One row per vertex element type: its size, how it sets the four working components, and how a
// texture coordinate of each set reads it. The reference decoder and the compiled plan both
// decode by these rows, so a new type is one row here (and its encoder in the test generators,
// which stay independent on purpose). The other usages read every type alike: POSITION copies
// x, y, z; NORMAL converts z, y, x; TANGENT and BINORMAL take their fraction from w.
#include <array>
#include <cstdint>

#include "model/level_format.h"
#include "model/level_model.h"

namespace morvane {

// Where a working component gets its value when an element of the type is decoded.
enum class CompFrom : uint8_t { kKeep, kZero, kOne, kF32, kU8, kI16 };

struct CompSet {
  CompFrom from = CompFrom::kKeep;
  uint8_t offset = 0;  // byte in the element, for kF32, kU8 and kI16
};

// How a texture coordinate reads x and y: not at all, copied, scaled, or each added to its
// fraction (tangent for u, binormal for v) and then scaled.
enum class TexRead : uint8_t { kNone, kCopy, kScale, kUv };

struct TexcoordRead {
  TexRead op = TexRead::kNone;
  double scale = 1.0;
};

inline constexpr double kUvScale = 0x1p-10;

struct ElementType {
  uint8_t type = 0;
  uint8_t size = 0;          // 0: a type the format does not know, which reads nothing
  CompSet comp[4];           // x, y, z, w
  TexcoordRead texcoord[2];  // first set (u, v) and second set (lu, lv)
};

inline constexpr ElementType kElementTypes[] = {
    {FLOAT2,
     8,
     {{CompFrom::kF32, 0}, {CompFrom::kF32, 4}, {CompFrom::kZero}, {CompFrom::kOne}},
     {{TexRead::kCopy}, {}}},
    {FLOAT3,
     12,
     {{CompFrom::kF32, 0}, {CompFrom::kF32, 4}, {CompFrom::kF32, 8}, {CompFrom::kOne}},
     {{}, {}}},
    {D3DCOLOR,
     4,
     {{CompFrom::kU8, 0}, {CompFrom::kU8, 1}, {CompFrom::kU8, 2}, {CompFrom::kU8, 3}},
     {{}, {}}},
    {SHORT2,
     4,
     {{CompFrom::kI16, 0}, {CompFrom::kI16, 2}, {}, {}},
     {{TexRead::kUv, kUvScale}, {TexRead::kScale, 0x1p-15}}},
    {SHORT4,
     8,
     {{CompFrom::kI16, 0}, {CompFrom::kI16, 2}, {CompFrom::kI16, 4}, {CompFrom::kI16, 6}},
     {{TexRead::kScale, 0x1p-11}, {}}},
};

namespace detail {

constexpr uint32_t CompBytes(CompFrom from) {
  return from == CompFrom::kF32 ? 4 : from == CompFrom::kI16 ? 2 : from == CompFrom::kU8 ? 1 : 0;
}

// The reference decoder reads an element's bytes in component order: a row's byte sources must
// follow each other from offset 0 and fill its size exactly.
constexpr bool RowIsSequential(const ElementType& row) {
  uint32_t at = 0;
  for (const CompSet& c : row.comp) {
    if (CompBytes(c.from) == 0) continue;
    if (c.offset != at) return false;
    at += CompBytes(c.from);
  }
  return at == row.size && row.size != 0;
}

constexpr std::array<ElementType, 256> MakeTypeTable() {
  std::array<ElementType, 256> table{};
  for (int t = 0; t < 256; ++t) table[t].type = static_cast<uint8_t>(t);
  for (const ElementType& row : kElementTypes) table[row.type] = row;
  return table;
}

inline constexpr std::array<ElementType, 256> kTypeTable = MakeTypeTable();

}  // namespace detail

static_assert([] {
  for (const ElementType& row : kElementTypes) {
    if (!detail::RowIsSequential(row)) return false;
  }
  return true;
}());

// The row of an element type; a type the format does not know gets an empty row.
constexpr const ElementType& ElementRow(uint8_t type) {
  return detail::kTypeTable[type];
}

// The reading of a texture coordinate of set `usage_index` of an element of `type`.
constexpr TexcoordRead TexcoordOf(uint8_t type, uint8_t usage_index) {
  return usage_index < 2 ? ElementRow(type).texcoord[usage_index] : TexcoordRead{};
}

}  // namespace morvane
