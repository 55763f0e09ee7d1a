#pragma once
// A texture of every layout the tools read, made at random, with the pixels it must decode to:
// libsquish's for the compressed ones, the stored ones for the others.
#include <squish.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/dds_builder.h"

namespace morvane::ddstest {

struct TextureFixture {
  std::string name;  // as a model names it
  std::string file;  // where it is written, below the texture folder (letter case may differ)
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> dds;
  std::vector<uint8_t> rgba;  // what it shows
  bool alpha = false;         // some alpha below 255
};

inline bool AnyAlpha(const std::vector<uint8_t>& rgba) {
  for (size_t k = 3; k < rgba.size(); k += 4) {
    if (rgba[k] != 255) return true;
  }
  return false;
}

// Blocks of random bytes; in "opaque" DXT1 the first colour is kept above the second.
inline std::vector<uint8_t> RandomBlocks(std::mt19937& rng, uint32_t w, uint32_t h,
                                         uint32_t block_bytes, bool opaque) {
  std::vector<uint8_t> b(size_t{(w + 3) / 4} * ((h + 3) / 4) * block_bytes);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  for (size_t at = block_bytes - 8; opaque && at < b.size(); at += block_bytes) {
    uint16_t c0 = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    uint16_t c1 = static_cast<uint16_t>(b[at + 2] | b[at + 3] << 8);
    if (c0 <= c1) {
      c0 = static_cast<uint16_t>(c1 == 0xffff ? 0xffff : c1 + 1);
      c1 = static_cast<uint16_t>(c0 - 1);
    }
    b[at] = static_cast<uint8_t>(c0);
    b[at + 1] = static_cast<uint8_t>(c0 >> 8);
    b[at + 2] = static_cast<uint8_t>(c1);
    b[at + 3] = static_cast<uint8_t>(c1 >> 8);
  }
  return b;
}

inline TextureFixture CompressedFixture(std::mt19937& rng, std::string name, std::string file,
                                        uint32_t fourcc, uint32_t w, uint32_t h, bool opaque) {
  TextureFixture t{std::move(name), std::move(file), w, h, {}, {}, false};
  bool dxt1 = fourcc == kFourCcDxt1;
  std::vector<uint8_t> blocks = RandomBlocks(rng, w, h, dxt1 ? 8 : 16, opaque);
  int flags = dxt1 ? squish::kDxt1 : fourcc == kFourCcDxt3 ? squish::kDxt3 : squish::kDxt5;
  t.rgba.resize(4 * size_t{w} * h);
  squish::DecompressImage(t.rgba.data(), int(w), int(h), blocks.data(), flags);
  t.dds = Bytes(Compressed(fourcc, w, h, blocks));
  t.alpha = AnyAlpha(t.rgba);
  return t;
}

inline TextureFixture UncompressedFixture(std::mt19937& rng, std::string name, std::string file,
                                          const char* layout, uint32_t w, uint32_t h) {
  TextureFixture t{std::move(name), std::move(file), w, h, {}, {}, false};
  t.rgba.resize(4 * size_t{w} * h);
  std::string l = layout;
  for (size_t k = 0; k < t.rgba.size(); ++k) {
    t.rgba[k] = k % 4 == 3 && l != "A8R8G8B8" ? 255 : static_cast<uint8_t>(rng());
  }
  t.dds = Bytes(Uncompressed(layout, w, h, t.rgba));
  t.alpha = AnyAlpha(t.rgba);
  return t;
}

// Seven textures, one a layout, some stored in another letter case than the model names them.
inline std::vector<TextureFixture> EveryLayout(uint32_t seed = 21) {
  std::mt19937 rng(seed);
  return {
      CompressedFixture(rng, "wood\\trim_001", "Wood/TRIM_001.dds", kFourCcDxt1, 12, 8, true),
      CompressedFixture(rng, "fence\\wire", "fence/wire.DDS", kFourCcDxt1, 8, 8, false),
      CompressedFixture(rng, "glass/pane", "glass/pane.dds", kFourCcDxt3, 5, 7, false),
      CompressedFixture(rng, "trees\\leaf", "TREES/Leaf.dds", kFourCcDxt5, 16, 4, false),
      UncompressedFixture(rng, "ui\\argb", "ui/argb.dds", "A8R8G8B8", 3, 5),
      UncompressedFixture(rng, "ui\\xrgb", "ui/XRGB.dds", "X8R8G8B8", 4, 2),
      UncompressedFixture(rng, "ui\\rgb", "ui/rgb.dds", "R8G8B8", 7, 3),
  };
}

inline void WriteFixtures(const std::filesystem::path& folder,
                          const std::vector<TextureFixture>& textures) {
  for (const TextureFixture& t : textures) {
    std::filesystem::path p = folder / t.file;
    std::filesystem::create_directories(p.parent_path());
    test::WriteFile(p, t.dds);
  }
}

}  // namespace morvane::ddstest
