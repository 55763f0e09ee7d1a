/*
 * Loads a GLB file into a parsed JSON document and a byte buffer, then gives tests plain values
 * from its accessors. LoadGlb comes first; the accessor readers go from an accessor to its buffer
 * view and from there into bin, while the primitive helpers look at doc alone. A JSON chunk or an
 * element that runs past its bytes fails a gtest expectation and yields what was gathered so far,
 * whereas a required JSON key that is missing throws.
 */
#pragma once
// Reading an exported GLB file back in the tests: its framing checked, its JSON parsed with
// nlohmann-json, and accessors read through their buffer views.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace morvane::tooltest {

using Vec3 = std::array<double, 3>;

struct Glb {
  nlohmann::json doc;
  // Holds what follows the second chunk's header; buffer view offsets count from its start.
  std::vector<uint8_t> bin;
};

// Reading past the end throws, because of at(). The bytes 67 6C 54 46 give 0x46546C67, first byte
// lowest.
inline uint32_t LeU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= uint32_t{b.at(at + k)} << (8 * k);
  return v;
}

// Checks the header and chunk framing that every GLB reader relies on.
inline Glb LoadGlb(const std::filesystem::path& path) {
  std::vector<uint8_t> file = test::ReadFile(path);
  Glb g;
  EXPECT_GE(file.size(), 20u);
  // EXPECT does not leave the function, so a short file has to be turned away here before its
  // header words are read.
  if (file.size() < 20) return g;
  EXPECT_EQ(0x46546c67u, LeU32(file, 0));  // "glTF"
  EXPECT_EQ(2u, LeU32(file, 4));
  EXPECT_EQ(file.size(), LeU32(file, 8));
  uint32_t json_length = LeU32(file, 12);
  EXPECT_EQ(0x4e4f534au, LeU32(file, 16));
  EXPECT_EQ(0u, json_length % 4);
  EXPECT_LE(20 + size_t{json_length}, file.size());
  if (20 + size_t{json_length} > file.size()) return g;
  g.doc = nlohmann::json::parse(file.begin() + 20, file.begin() + 20 + json_length);
  // JSON starts at 20, after the 12-byte file header and an 8-byte chunk header. With 100 bytes of
  // JSON the next chunk header is at 120 and its data at 128.
  size_t at = 20 + size_t{json_length};
  if (at < file.size()) {
    uint32_t bin_length = LeU32(file, at);
    EXPECT_EQ(0x004e4942u, LeU32(file, at + 4));
    EXPECT_EQ(0u, bin_length % 4);
    EXPECT_EQ(file.size(), at + 8 + bin_length);
    g.bin.assign(file.begin() + static_cast<long>(at + 8), file.end());
  }
  return g;
}

// The elements of an accessor of floats, through its view's stride.
inline std::vector<Vec3> ReadFloats(const Glb& g, int accessor, int components = 3) {
  const nlohmann::json& a = g.doc.at("accessors").at(accessor);
  EXPECT_EQ(5126, a.at("componentType").get<int>());
  const nlohmann::json& v = g.doc.at("bufferViews").at(a.at("bufferView").get<int>());
  // Without byteStride the elements are packed, 12 bytes apart for three components.
  size_t stride = v.value("byteStride", 4 * components);
  size_t base = v.value("byteOffset", size_t{0}) + a.value("byteOffset", size_t{0});
  std::vector<Vec3> out;
  for (size_t k = 0; k < a.at("count").get<size_t>(); ++k) {
    // Components that are not read stay 0, so a two-component element comes back as {u, v, 0}.
    Vec3 e{0, 0, 0};
    for (int c = 0; c < components; ++c) {
      size_t at = base + k * stride + 4 * size_t(c);
      EXPECT_LE(at + 4, g.bin.size());
      if (at + 4 > g.bin.size()) return out;
      float f;
      std::memcpy(&f, &g.bin[at], 4);
      e[c] = f;
    }
    out.push_back(e);
  }
  return out;
}

// Indices are taken two bytes apart, without a look at byteStride; the bytes 34 12 give 0x1234.
inline std::vector<uint16_t> ReadIndices(const Glb& g, int accessor) {
  const nlohmann::json& a = g.doc.at("accessors").at(accessor);
  EXPECT_EQ(5123, a.at("componentType").get<int>());
  const nlohmann::json& v = g.doc.at("bufferViews").at(a.at("bufferView").get<int>());
  size_t base = v.value("byteOffset", size_t{0}) + a.value("byteOffset", size_t{0});
  std::vector<uint16_t> out;
  for (size_t k = 0; k < a.at("count").get<size_t>(); ++k) {
    size_t at = base + 2 * k;
    EXPECT_LE(at + 2, g.bin.size());
    if (at + 2 > g.bin.size()) break;
    out.push_back(static_cast<uint16_t>(g.bin[at] | g.bin[at + 1] << 8));
  }
  return out;
}

inline const nlohmann::json& Primitives(const Glb& g) {
  return g.doc.at("meshes").at(0).at("primitives");
}

// The surfaces' mesh and the lightmap children's, when there is one.
inline size_t PrimitiveCount(const Glb& g) {
  size_t n = 0;
  // No meshes counts as 0 here, where Primitives would throw.
  if (g.doc.contains("meshes")) {
    for (const nlohmann::json& mesh : g.doc.at("meshes")) n += mesh.at("primitives").size();
  }
  return n;
}

}  // namespace morvane::tooltest
