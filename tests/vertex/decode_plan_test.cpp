// The compiled decoder against the reference one: any declaration, any bytes, any working values
// before the block, and any range of it decoded on its own give bit for bit what decoding the
// whole block vertex by vertex gives.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "vertex/element_types.h"
#include "vertex/vertex_decoder.h"

namespace morvane {
namespace {

using Bits = std::array<uint32_t, 10>;

Bits BitsOf(const LevVertex& v) {
  const float f[10] = {v.px, v.py, v.pz, v.nx, v.ny, v.nz, v.u, v.v, v.lu, v.lv};
  Bits b;
  for (int k = 0; k < 10; ++k) b[k] = std::bit_cast<uint32_t>(f[k]);
  return b;
}

// Declarations as levels have them, whose fields the decoder takes in groups: a texture
// coordinate pair with its fractions from the tangent and binormal after it, or from those of
// the vertex before.
const std::vector<std::vector<VertexElement>> kReal = {
    {{FLOAT3, 0, POSITION, 0},
     {D3DCOLOR, 0, NORMAL, 0},
     {D3DCOLOR, 0, TANGENT, 0},
     {D3DCOLOR, 0, BINORMAL, 0},
     {SHORT2, 0, TEXCOORD, 0},
     {SHORT2, 0, TEXCOORD, 1}},
    {{FLOAT3, 0, POSITION, 0},
     {D3DCOLOR, 0, NORMAL, 0},
     {SHORT2, 0, TEXCOORD, 0},
     {D3DCOLOR, 0, TANGENT, 0},
     {D3DCOLOR, 0, BINORMAL, 0}},
    {{FLOAT3, 0, POSITION, 0}, {FLOAT3, 0, NORMAL, 0}, {SHORT4, 0, TEXCOORD, 0}},
    {{FLOAT3, 0, POSITION, 0},
     {D3DCOLOR, 0, NORMAL, 0},
     {FLOAT2, 0, TEXCOORD, 0},
     {D3DCOLOR, 0, COLOR, 0}},
    {{FLOAT3, 0, POSITION, 0}, {FLOAT2, 0, TEXCOORD, 0}},
};

// Now and then a real declaration; otherwise mostly the types and usages the format knows, now
// and then one it does not, in any order.
VertexDeclaration RandomDeclaration(std::mt19937& rng) {
  // Every row of the element table, so that a new type is drawn too, then types it lacks.
  static const std::vector<uint8_t> kTypes = [] {
    std::vector<uint8_t> types;
    for (const ElementType& row : kElementTypes) types.push_back(row.type);
    for (uint8_t unknown : {0, 3, 5, 8}) types.push_back(unknown);
    return types;
  }();
  static const uint8_t kUsages[] = {POSITION, NORMAL, TEXCOORD, TEXCOORD, TANGENT,
                                    BINORMAL, COLOR,  TEXCOORD, 1,        11};
  VertexDeclaration d;
  if (rng() % 4 == 0) {
    const std::vector<VertexElement>& real = kReal[rng() % kReal.size()];
    for (const VertexElement& e : real) d.el[d.n++] = e;
    AnalyseDeclaration(d);
    return d;
  }
  d.n = 1 + rng() % kMaxElements;
  for (uint32_t i = 0; i < d.n; ++i) {
    VertexElement& e = d.el[i];
    e.type = kTypes[rng() % (rng() % 4 == 0 ? kTypes.size() : std::size(kElementTypes))];
    e.method = rng() % 8 == 0 ? 1 : 0;
    e.usage = kUsages[rng() % std::size(kUsages)];
    e.usage_index = static_cast<uint8_t>(rng() % 3);
  }
  AnalyseDeclaration(d);
  return d;
}

WorkingValues RandomValues(std::mt19937& rng) {
  auto f = [&] { return static_cast<float>(static_cast<int>(rng() % 512) - 256) * 0.5f; };
  return WorkingValues{f(), f(), f(), f(), f(), f()};
}

TEST(DecodePlan, EveryRangeDecodesAsTheWholeBlockDoes) {
  std::mt19937 rng(20261221);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    VertexDeclaration decl = RandomDeclaration(rng);
    uint32_t count = 1 + rng() % 3000;
    std::vector<uint8_t> bytes(size_t{count} * decl.stride);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    // Float bytes that are often plain small numbers, so that sums and products are not all NaN.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      if (rng() % 2 == 0) {
        float v = static_cast<float>(static_cast<int>(rng() % 2000) - 1000) / 8;
        std::memcpy(&bytes[at], &v, 4);
      }
    }
    WorkingValues start = RandomValues(rng);
    std::vector<LevVertex> whole(count);
    WorkingValues state = start;
    DecodeVertices(decl, Cursor(bytes.data(), bytes.size()), count, state, whole.data());
    // The working values after the block, found from its last vertices alone.
    WorkingValues after = StateAt(decl, Cursor(bytes.data(), bytes.size()), start, count);
    EXPECT_EQ(std::memcmp(&after, &state, sizeof state), 0) << "working values after the block";

    VertexSource src;
    src.data = bytes.data();
    src.size = bytes.size();
    src.decl = decl;
    src.start = start;
    for (int r = 0; r < 6; ++r) {
      src.first = rng() % count;
      src.count = 1 + rng() % (count - src.first);
      uint32_t from = rng() % src.count;
      uint32_t n = src.count - from;
      std::vector<LevVertex> part(n);
      DecodePacked(src, from, n, part.data());
      for (uint32_t k = 0; k < n; ++k) {
        if (BitsOf(part[k]) != BitsOf(whole[src.first + from + k])) {
          ADD_FAILURE() << "vertex " << src.first + from + k << " of " << count
                        << " differs, decoded from " << src.first + from;
          break;
        }
      }
    }
  }
}

// A tree's vertices are moved by its transform as they are decoded.
TEST(DecodePlan, TreesAreTransformedAsTheyAreDecoded) {
  VertexDeclaration decl;
  decl.n = 1;
  decl.el[0] = VertexElement{FLOAT3, 0, POSITION, 0};
  AnalyseDeclaration(decl);
  const float positions[6] = {1, 2, 3, -4, 0.5f, 8};
  std::vector<uint8_t> bytes(sizeof positions);
  std::memcpy(bytes.data(), positions, sizeof positions);
  VertexSource src;
  src.data = bytes.data();
  src.size = bytes.size();
  src.count = 2;
  src.decl = decl;
  src.tree = true;
  const float xform[16] = {2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  std::copy(xform, xform + 16, src.xform);
  LevVertex got[2];
  DecodePacked(src, 0, 2, got);
  for (int k = 0; k < 2; ++k) {
    LevVertex want{positions[3 * k],
                   positions[3 * k + 1],
                   positions[3 * k + 2],
                   kNormalMarker,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0};
    TransformVertex(xform, want);
    EXPECT_EQ(BitsOf(got[k]), BitsOf(want)) << k;
  }
  EXPECT_EQ(got[0].px, 2 * 1 + 10 + 1);
}

}  // namespace
}  // namespace morvane
