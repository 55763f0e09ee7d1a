// The bounded little-endian reader: values, and what a read past the end gives.
#include "platform/cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/exact_bytes.h"

namespace {

using morvane::Cursor;

// Each in a heap block of exactly its length, so that AddressSanitizer sees any read past it.
using Buffer = morvane::test::ExactBytes;

// Builds small buffers, reads them through a cursor and compares each value with the position, the
// bytes left and the exhausted flag. Reads, skips and sub-cursors move the position, which stops
// at the buffer's size, while has and window leave it alone. The flag is set by asking for more
// than is left, not by reaching the end. Order matters within a test, since each read starts where
// the last one stopped.
TEST(Cursor, ReadsLittleEndianValuesInOrder) {
  Buffer b({0x81,                    // u8
            0x34, 0x12,              // u16 0x1234
            0x78, 0x56, 0x34, 0x12,  // u32 0x12345678
            0xFE, 0xFF,              // i16 -2
            0x00, 0x00, 0x00, 0x80,  // i32 INT32_MIN
            0x00, 0x00, 0xC0, 0xBF,  // f32 -1.5
            0x01, 0x00, 0x80, 0x3F,  // f32 just above 1.0: the bits are kept
            0xAA});
  Cursor c = b.cursor();
  EXPECT_EQ(c.u8(), 0x81);
  EXPECT_EQ(c.u16(), 0x1234);
  EXPECT_EQ(c.u32(), 0x12345678u);
  EXPECT_EQ(c.i16(), -2);
  EXPECT_EQ(c.i32(), INT32_MIN);
  EXPECT_EQ(c.f32(), -1.5f);
  float f = c.f32();
  uint32_t bits;
  // Comparing bits makes the check exact: a value rounded to 1.0 would give 0x3F800000 and fail.
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(bits, 0x3F800001u);
  // 1 + 2 + 4 + 2 + 4 + 4 + 4 = 21 of the 22 bytes, so one is left.
  EXPECT_EQ(c.pos(), 21u);
  EXPECT_EQ(c.left(), 1u);
  EXPECT_FALSE(c.exhausted());
  EXPECT_EQ(c.u8(), 0xAA);
  EXPECT_EQ(c.left(), 0u);
  EXPECT_FALSE(c.exhausted()) << "reading the last byte is not a read past the end";
}

TEST(Cursor, ValueReadPastTheEndGivesZeroAndExhausts) {
  struct Case {
    const char* name;
    size_t size;
    // Each reader's result is turned into uint32_t, so one comparison with zero serves every type.
    uint32_t (*read)(Cursor&);
  };
  const Case cases[] = {
      {"u8_of_0", 0, [](Cursor& c) { return uint32_t{c.u8()}; }},
      {"u16_of_1", 1, [](Cursor& c) { return uint32_t{c.u16()}; }},
      {"u32_of_3", 3, [](Cursor& c) { return c.u32(); }},
      {"i16_of_1", 1, [](Cursor& c) { return static_cast<uint32_t>(c.i16()); }},
      {"i32_of_2", 2, [](Cursor& c) { return static_cast<uint32_t>(c.i32()); }},
      {"f32_of_3", 3,
       [](Cursor& c) {
         float f = c.f32();
         uint32_t bits;
         // Negative zero equals 0.0f as a float but has the bits 0x80000000, so only the bits
         // prove a plain zero.
         std::memcpy(&bits, &f, 4);
         return bits;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // With 0xFF bytes a partly read value can't pass for zero: a u16 built from the single byte
    // would be 0x00FF.
    Buffer b(std::vector<uint8_t>(k.size, 0xFF));
    Cursor c = b.cursor();
    EXPECT_EQ(k.read(c), 0u);
    EXPECT_TRUE(c.exhausted());
    EXPECT_EQ(c.left(), 0u);
    // The failed read uses up the bytes that were too few: after u32 on 3 bytes the position is 3,
    // not 0.
    EXPECT_EQ(c.pos(), k.size);
    // Once at the end, every further read is zero too.
    EXPECT_EQ(c.u32(), 0u);
    EXPECT_EQ(c.pos(), k.size);
  }
}

TEST(Cursor, BytesCopiesAndZeroFillsAShortRead) {
  Buffer b({1, 2, 3, 4, 5});
  Cursor c = b.cursor();
  uint8_t out[4];
  c.bytes(out, 2);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_FALSE(c.exhausted());
  // The filler shows that the zero in out[3] was written by the short read.
  std::memset(out, 0xEE, sizeof out);
  c.bytes(out, 4);  // only 3 are left
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(out[2], 5);
  EXPECT_EQ(out[3], 0);
  EXPECT_TRUE(c.exhausted());
  EXPECT_EQ(c.left(), 0u);
  c.bytes(out, 0);  // nothing to copy from an empty span
  EXPECT_EQ(c.pos(), 5u);
}

TEST(Cursor, SkipStopsAtTheEnd) {
  Buffer b({1, 2, 3});
  Cursor c = b.cursor();
  c.skip(2);
  EXPECT_EQ(c.u8(), 3);
  EXPECT_FALSE(c.exhausted());
  Cursor d = b.cursor();
  d.skip(SIZE_MAX);
  EXPECT_TRUE(d.exhausted());
  EXPECT_EQ(d.pos(), 3u);
  EXPECT_EQ(d.left(), 0u);
}

TEST(Cursor, HasNeverOverflows) {
  Buffer b({1, 2, 3});
  Cursor c = b.cursor();
  EXPECT_TRUE(c.has(0));
  EXPECT_TRUE(c.has(3));
  EXPECT_FALSE(c.has(4));
  EXPECT_FALSE(c.has(SIZE_MAX));
  c.skip(1);
  EXPECT_TRUE(c.has(2));
  EXPECT_FALSE(c.has(3));
  // One byte is already consumed, so adding SIZE_MAX to the position would wrap to 0 and wrongly
  // seem to fit.
  EXPECT_FALSE(c.has(SIZE_MAX));
}

TEST(Cursor, SubSpansTheNextBytesAndTheParentSkipsThem) {
  Buffer b({0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  Cursor c = b.cursor();
  c.skip(1);
  Cursor s = c.sub(3);
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(c.pos(), 4u);
  EXPECT_EQ(s.u16(), 0x0302);
  EXPECT_EQ(s.u16(), 0u) << "the sub-cursor ends where its span ends, not at the parent's end";
  EXPECT_TRUE(s.exhausted());
  EXPECT_FALSE(c.exhausted());
  // The parent stands at 1 + 3 = 4 however far the sub-cursor has read, so it gets the bytes 05
  // 06.
  EXPECT_EQ(c.u16(), 0x0605);

  // A sub-cursor asked for more than is left holds what is left, and the parent is exhausted.
  Cursor p = b.cursor();
  p.skip(4);
  Cursor t = p.sub(100);
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(t.u16(), 0x0605);
  EXPECT_TRUE(p.exhausted());
  EXPECT_EQ(p.left(), 0u);
}

TEST(Cursor, WindowLooksAheadOnlyWhenAllOfItFits) {
  Buffer b({0x10, 0x20, 0x30, 0x40});
  Cursor c = b.cursor();
  c.skip(1);
  Cursor w = c.window(1, 2);
  EXPECT_EQ(w.size(), 2u);
  // The offset counts from the cursor's position, not the buffer's start: 1 + 1 is index 2, which
  // holds 0x30.
  EXPECT_EQ(w.u8(), 0x30);
  EXPECT_EQ(w.u8(), 0x40);
  EXPECT_EQ(c.pos(), 1u) << "a window does not move its cursor";
  // Three bytes are left and 1 + 3 needs four. The window comes back empty, where sub would hand
  // out the remainder.
  EXPECT_EQ(c.window(1, 3).size(), 0u);
  EXPECT_EQ(c.window(4, 0).size(), 0u);
  EXPECT_EQ(c.window(3, 0).size(), 0u);
  // Offset plus length wraps to 0 here and in the next check, so a plain sum would accept both.
  EXPECT_EQ(c.window(SIZE_MAX, 1).size(), 0u);
  EXPECT_EQ(c.window(1, SIZE_MAX).size(), 0u);
  EXPECT_EQ(c.window(0, 3).size(), 3u);
}

TEST(Cursor, EmptyCursorReadsZeros) {
  Cursor c;
  EXPECT_EQ(c.left(), 0u);
  EXPECT_EQ(c.u32(), 0u);
  EXPECT_TRUE(c.exhausted());
  EXPECT_EQ(c.sub(4).size(), 0u);
}

}  // namespace
