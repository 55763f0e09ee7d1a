// The PNG writer read back by a decoder that is not its own, pixel for pixel.
#include "texture/png_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/png_image.h"

namespace morvane {
namespace {

TEST(PngWriter, ReadsBackExactlyInBothChannelCounts) {
  std::mt19937 rng(3);
  const uint32_t sizes[][2] = {{1, 1}, {7, 3}, {64, 65}, {300, 2}};
  for (int channels : {3, 4}) {
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(std::to_string(channels) + " " + std::to_string(w) + "x" + std::to_string(h));
      std::vector<uint8_t> px(size_t{w} * h * channels);
      // Half noise, half smooth runs, so that every row filter has something to win.
      for (size_t k = 0; k < px.size(); ++k) {
        px[k] = static_cast<uint8_t>(k < px.size() / 2 ? rng() : k / 7);
      }
      std::vector<uint8_t> png;
      ASSERT_TRUE(EncodePng(px.data(), w, h, channels, png));
      test::PngImage back = test::ReadPng(png);
      ASSERT_TRUE(back.ok);
      EXPECT_EQ(channels, back.channels);
      ASSERT_EQ(int(w), back.width);
      ASSERT_EQ(int(h), back.height);
      std::vector<uint8_t> expected;
      for (size_t p = 0; p < size_t{w} * h; ++p) {
        for (int c = 0; c < 4; ++c) {
          expected.push_back(c < channels ? px[p * channels + c] : 255);
        }
      }
      EXPECT_EQ(expected, back.rgba);
    }
  }
}

TEST(PngWriter, RefusesWhatItCannotWrite) {
  std::vector<uint8_t> px(16), png;
  EXPECT_FALSE(EncodePng(px.data(), 0, 1, 3, png));
  EXPECT_FALSE(EncodePng(px.data(), 1, 1, 2, png));
  EXPECT_FALSE(EncodePng(px.data(), 1u << 16, 1u << 15, 4, png));  // past stb's int counts
}

}  // namespace
}  // namespace morvane
