// The DDS reader: its block decoder bit for bit against libsquish on random blocks and images,
// files of known pixels in every layout, every unsupported kind named, every prefix refused.
#include "texture/dds_reader.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "texture/block_decoder.h"
#include "texture/dds_format.h"
#include "tools/dds_builder.h"

namespace morvane {
namespace {

using ddstest::Bytes;
using ddstest::Compressed;
using ddstest::DdsFile;
using ddstest::Uncompressed;

// Ties a decoder under test to the libsquish flag for the same format. decode reads one block of
// block_bytes and writes 16 RGBA pixels, 64 bytes, so the caller has to supply that much room.
struct BlockFormat {
  const char* name;
  uint32_t fourcc;
  int squish_flags;
  uint32_t block_bytes;
  void (*decode)(const uint8_t*, uint8_t*);
};

void Dxt1(const uint8_t* b, uint8_t* p) {
  DecodeDxt1Block(b, p);
}
void Dxt3(const uint8_t* b, uint8_t* p) {
  DecodeDxt3Block(b, p);
}
void Dxt5(const uint8_t* b, uint8_t* p) {
  DecodeDxt5Block(b, p);
}

const BlockFormat kFormats[] = {
    {"DXT1", kFourCcDxt1, squish::kDxt1, kDxt1BlockBytes, Dxt1},
    {"DXT3", kFourCcDxt3, squish::kDxt3, kDxt35BlockBytes, Dxt3},
    {"DXT5", kFourCcDxt5, squish::kDxt5, kDxt35BlockBytes, Dxt5},
};

// Random bytes, with the endpoints drawn equal or ordered either way often enough to reach
// every mode of the colour and alpha blocks.
std::vector<uint8_t> RandomBlock(std::mt19937& rng, uint32_t bytes) {
  std::vector<uint8_t> b(bytes);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  // The colour part is the last 8 bytes of a block: offset 0 in DXT1, and 8 in DXT3 and DXT5,
  // where the alpha comes first.
  uint32_t colour = bytes - 8;
  // Two random 16-bit endpoints are equal about once in 65536 blocks; copying them in a quarter of
  // the blocks makes the case common. In DXT1 equal endpoints select the mode with three colours
  // and transparent black.
  if (rng() % 4 == 0) {  // equal colour endpoints
    b[colour + 2] = b[colour];
    b[colour + 3] = b[colour + 1];
  }
  // In DXT5 the first two bytes are the alpha endpoints, and equal ones select the mode with six
  // alphas. In DXT3 the same bytes are plain alpha nibbles, so the copy only makes them less
  // random.
  if (bytes == 16 && rng() % 4 == 0) b[1] = b[0];  // equal alpha endpoints
  return b;
}

TEST(BlockDecoder, MatchesLibsquishOnRandomBlocks) {
  // A fixed seed, and mt19937 gives the same sequence on every platform, so a block that fails
  // once fails again.
  std::mt19937 rng(21);
  for (const BlockFormat& f : kFormats) {
    SCOPED_TRACE(f.name);
    for (int n = 0; n < 200000; ++n) {
      std::vector<uint8_t> block = RandomBlock(rng, f.block_bytes);
      // Neither buffer is cleared, so each decoder has to write all 64 bytes for the comparison to
      // hold.
      uint8_t ours[64], theirs[64];
      f.decode(block.data(), ours);
      squish::Decompress(theirs, block.data(), f.squish_flags);
      if (std::memcmp(ours, theirs, 64) != 0) {
        // Builds the list of the block's bytes as decimal numbers. FAIL then leaves the test, so
        // only the first block that differs is printed.
        std::string hex;
        for (uint8_t x : block) hex += std::to_string(x) + " ";
        FAIL() << "block " << hex;
      }
    }
  }
}

// Whole files of sizes that are not multiples of the block, against libsquish's image decoder.
TEST(DdsReader, MatchesLibsquishOnImagesOfAnySize) {
  std::mt19937 rng(7);
  const uint32_t sizes[][2] = {{1, 1}, {3, 2}, {4, 4}, {5, 9}, {16, 3}, {33, 17}};
  for (const BlockFormat& f : kFormats) {
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      std::vector<uint8_t> blocks;
      // Sizes are rounded up to whole blocks: 5x9 needs 2 * 3 = 6 and 33x17 needs 9 * 5 = 45.
      // Pixels of the edge blocks that lie outside the image must be dropped, so a 1x1 image keeps
      // one pixel of its block.
      for (uint32_t k = 0; k < ((w + 3) / 4) * ((h + 3) / 4); ++k) {
        std::vector<uint8_t> b = RandomBlock(rng, f.block_bytes);
        blocks.insert(blocks.end(), b.begin(), b.end());
      }
      std::vector<uint8_t> file = Bytes(Compressed(f.fourcc, w, h, blocks));
      RgbaImage image;
      std::string reason;
      ASSERT_TRUE(ReadDds(file.data(), file.size(), image, reason)) << reason;
      ASSERT_EQ(w, image.width);
      ASSERT_EQ(h, image.height);
      std::vector<uint8_t> theirs(4 * size_t{w} * h);
      squish::DecompressImage(theirs.data(), static_cast<int>(w), static_cast<int>(h),
                              blocks.data(), f.squish_flags);
      EXPECT_EQ(theirs, image.rgba);
    }
  }
}

// Pixels worked out by hand from the formats' rules.
TEST(DdsReader, KnownPixelsOfEveryLayout) {
  // DXT1, red (F800) above blue (001F): four colours; row 0 uses codes 0 1 2 3.
  std::vector<uint8_t> four = {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0, 0, 0};
  // DXT1, red below blue: three colours and transparent black; row 0 codes 0 1 2 3.
  std::vector<uint8_t> three = {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0, 0, 0};
  // DXT3: alpha nibbles 0 and f for pixels 0 and 1, then the four-colour block.
  std::vector<uint8_t> dxt3 = {0xf0, 0, 0, 0, 0, 0, 0, 0};
  // In the four-colour block 0xe4 is 11 10 01 00 in binary, read from the low bits as codes 0 1 2
  // 3. Codes 2 and 3 lie a third of the way in from each end: 2 * 255 / 3 = 170 and 255 / 3 = 85.
  // The three-colour block has the plain middle instead, 255 / 2 = 127 rounded down.
  dxt3.insert(dxt3.end(), four.begin(), four.end());
  // DXT5: endpoints 200 > 100 (eight codes); pixel 0 code 0, pixel 1 code 1, pixel 2 code 2.
  std::vector<uint8_t> dxt5 = {200, 100, 0x88, 0, 0, 0, 0, 0};
  // Alpha codes are 3 bits wide and run across byte borders: 0x88 followed by 0 gives 0, 1, 2.
  // Code 2 is (6 * 200 + 100) / 7 = 185, rounded down. Pixel 3 has code 0 again and so gets 200.
  dxt5.insert(dxt5.end(), four.begin(), four.end());
  // DXT5: endpoints 10 <= 20 (six codes and 0, 255); pixels 0 to 3 codes 6, 7, 1, 2.
  std::vector<uint8_t> dxt5b = {10, 20, 0x7e, 0x04, 0, 0, 0, 0};
  // Here 0x7e 0x04 gives the codes 6, 7, 1, 2. Codes 6 and 7 are the fixed alphas 0 and 255, code
  // 1 is the second endpoint, 20, and code 2 is (4 * 10 + 20) / 5 = 12.
  dxt5b.insert(dxt5b.end(), four.begin(), four.end());
  // Three of the four pixels are not opaque, so a layout without alpha has to show 255 where these
  // values would otherwise come through.
  const std::vector<uint8_t> rgba = {1, 2, 3, 4, 250, 128, 0, 255, 9, 8, 7, 0, 0, 0, 0, 128};
  struct Case {
    const char* name;
    DdsFile file;
    std::vector<uint8_t> first_row;  // four RGBA pixels
  } cases[] = {
      {"dxt1_four_colours",
       Compressed(kFourCcDxt1, 4, 4, four),
       {255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255}},
      {"dxt1_one_bit_alpha",
       Compressed(kFourCcDxt1, 4, 4, three),
       {0, 0, 255, 255, 255, 0, 0, 255, 127, 0, 127, 255, 0, 0, 0, 0}},
      {"dxt3_explicit_alpha",
       Compressed(kFourCcDxt3, 4, 4, dxt3),
       {255, 0, 0, 0, 0, 0, 255, 255, 170, 0, 85, 0, 85, 0, 170, 0}},
      {"dxt5_eight_alphas",
       Compressed(kFourCcDxt5, 4, 4, dxt5),
       {255, 0, 0, 200, 0, 0, 255, 100, 170, 0, 85, 185, 85, 0, 170, 200}},
      {"dxt5_six_alphas",
       Compressed(kFourCcDxt5, 4, 4, dxt5b),
       {255, 0, 0, 0, 0, 0, 255, 255, 170, 0, 85, 20, 85, 0, 170, 12}},
      {"a8r8g8b8", Uncompressed("A8R8G8B8", 4, 1, rgba), rgba},
      {"x8r8g8b8_ignores_its_fourth_byte",
       Uncompressed("X8R8G8B8", 4, 1, rgba),
       {1, 2, 3, 255, 250, 128, 0, 255, 9, 8, 7, 255, 0, 0, 0, 255}},
      {"r8g8b8",
       Uncompressed("R8G8B8", 4, 1, rgba),
       {1, 2, 3, 255, 250, 128, 0, 255, 9, 8, 7, 255, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = Bytes(c.file);
    RgbaImage image;
    std::string reason;
    ASSERT_TRUE(ReadDds(file.data(), file.size(), image, reason)) << reason;
    // Only the first row is compared, 4 pixels of 4 bytes; the check keeps the range below from
    // running past a shorter image.
    ASSERT_GE(image.rgba.size(), 16u);
    EXPECT_EQ(c.first_row, std::vector<uint8_t>(image.rgba.begin(), image.rgba.begin() + 16));
  }
}

TEST(DdsReader, PaddedRowsFollowTheStatedPitch) {
  std::vector<uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  DdsFile f = Uncompressed("R8G8B8", 1, 2, rgba);
  f.flags |= kDdsdPitch;
  f.pitch = 4;
  // Rows of 3 bytes with a pitch of 4: the 99 is padding, and a reader that ignored the pitch
  // would take it as the blue of the second pixel. The file ends after 4 + 3 = 7 bytes, which has
  // to be enough. The bytes are stored blue first.
  f.data = {3, 2, 1, 99, 6, 5, 4};  // the last row needs no padding
  std::vector<uint8_t> file = Bytes(f);
  RgbaImage image;
  std::string reason;
  ASSERT_TRUE(ReadDds(file.data(), file.size(), image, reason)) << reason;
  EXPECT_EQ(rgba, image.rgba);
}

TEST(DdsReader, NamesWhatItDoesNotRead) {
  DdsFile dxt1 = Compressed(kFourCcDxt1, 4, 4, std::vector<uint8_t>(8));
  // Each case starts from a fresh copy of a header that is otherwise valid, so the refusal can
  // only come from what the case changes.
  auto with = [&](auto change) {
    DdsFile f = dxt1;
    change(f);
    return Bytes(f);
  };
  std::vector<uint8_t> not_dds = Bytes(dxt1);
  not_dds[0] = 'X';
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  } cases[] = {
      {"not_dds", not_dds, "not a DDS file"},
      {"cube_map", with([](DdsFile& f) { f.caps2 = kDdsCaps2Cubemap | 0xfc00; }), "cube map"},
      {"volume", with([](DdsFile& f) { f.caps2 = kDdsCaps2Volume; }), "volume texture"},
      {"depth", with([](DdsFile& f) {
         f.flags |= kDdsdDepth;
         f.depth = 4;
       }),
       "volume texture"},
      {"dxt2", with([](DdsFile& f) { f.fourcc = FourCc('D', 'X', 'T', '2'); }),
       "compressed format 'DXT2'"},
      {"ati2", with([](DdsFile& f) { f.fourcc = FourCc('A', 'T', 'I', '2'); }),
       "compressed format 'ATI2'"},
      {"dx10", with([](DdsFile& f) { f.fourcc = kFourCcDx10; }), "DX10 extended header"},
      {"r5g6b5", with([](DdsFile& f) {
         f.pf_flags = kDdpfRgb;
         f.bits = 16;
         f.masks[0] = 0xf800;
         f.masks[1] = 0x7e0;
         f.masks[2] = 0x1f;
       }),
       "uncompressed 16-bit layout with masks 0000f800 000007e0 0000001f 00000000"},
      {"bgr_order", with([](DdsFile& f) {
         f.pf_flags = kDdpfRgb;
         f.bits = 32;
         f.masks[0] = 0xff;
         f.masks[1] = 0xff00;
         f.masks[2] = 0xff0000;
       }),
       "uncompressed 32-bit layout"},
      {"luminance", with([](DdsFile& f) {
         f.pf_flags = 0x20000;
         f.bits = 8;
       }),
       "uncompressed 8-bit layout"},
      {"zero_width", with([](DdsFile& f) { f.width = 0; }), "size 0 x 4"},
      {"too_tall", with([](DdsFile& f) { f.height = kDdsMaxSide + 1; }), "size 4 x 16385"},
      {"header_size", with([](DdsFile& f) { f.header_size = 120; }), "header of 120 bytes"},
      {"short_pixels", with([](DdsFile& f) { f.width = 5; }),
       "truncated: 8 bytes of pixels where 16 are needed"},
      {"huge_claim", with([](DdsFile& f) { f.width = f.height = kDdsMaxSide; }),
       "truncated: 8 bytes of pixels where 134217728 are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage image;
    std::string reason;
    EXPECT_FALSE(ReadDds(c.file.data(), c.file.size(), image, reason));
    // The reason has to start with the expected text but may go on after it, so a case can leave
    // out the masks. The sizes in the truncated cases are in whole blocks: a width of 5 needs two
    // blocks of 8 bytes, and 16384 x 16384 needs 4096 * 4096 * 8 = 134217728.
    EXPECT_EQ(0u, reason.find(c.reason)) << reason;
    EXPECT_TRUE(image.rgba.empty());
  }
}

// Each prefix in a buffer of exactly its length, so that a sanitizer sees any read past it.
TEST(DdsReader, EveryPrefixOfASmallFileIsRefused) {
  // 3 x 2 pixels of four bytes, for the uncompressed files below. The block counts fit their sizes
  // exactly as well: 5x3 in DXT1 is two blocks of 8 bytes, and 2x6 in DXT5 two of 16.
  std::vector<uint8_t> rgba(4 * 3 * 2, 77);
  std::vector<std::vector<uint8_t>> files = {
      Bytes(Compressed(kFourCcDxt1, 5, 3, std::vector<uint8_t>(16, 0x5a))),
      Bytes(Compressed(kFourCcDxt3, 4, 4, std::vector<uint8_t>(16, 0xa5))),
      Bytes(Compressed(kFourCcDxt5, 2, 6, std::vector<uint8_t>(32, 0x33))),
      Bytes(Uncompressed("A8R8G8B8", 3, 2, rgba)),
      Bytes(Uncompressed("X8R8G8B8", 3, 2, rgba)),
      Bytes(Uncompressed("R8G8B8", 3, 2, rgba)),
  };
  for (const std::vector<uint8_t>& whole : files) {
    RgbaImage image;
    std::string reason;
    // The whole file has to be read first; only then does a refused prefix show that the missing
    // bytes were the cause.
    ASSERT_TRUE(ReadDds(whole.data(), whole.size(), image, reason)) << reason;
    // Starts at length 0, where data() of an empty vector may be null, so the reader has to check
    // the size before it touches the buffer.
    for (size_t n = 0; n < whole.size(); ++n) {
      std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<long>(n));
      // Without this, the reason left by the prefix before would satisfy the check below.
      reason.clear();
      EXPECT_FALSE(ReadDds(prefix.data(), prefix.size(), image, reason)) << n;
      EXPECT_FALSE(reason.empty()) << n;
    }
  }
}

TEST(DdsReader, AlphaBelowOpaqueAnywhere) {
  RgbaImage image;
  image.rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  EXPECT_FALSE(image.HasAlpha());
  // Byte 7 is the alpha of the second pixel. A single value of 254 is enough, so HasAlpha can't
  // stop at the first pixel or look only for full transparency.
  image.rgba[7] = 254;
  EXPECT_TRUE(image.HasAlpha());
}

}  // namespace
}  // namespace morvane
