/*
 * Decodes one 4x4 block into sixteen RGBA pixels. All three formats share DecodeColours, which
 * builds four RGBA codes and copies one to each pixel. The formats with separate alpha keep it in
 * the first eight bytes; they decode the colours first and then overwrite the alpha.
 */
#include "texture/block_decoder.h"

namespace morvane {

namespace {

// A 5:6:5 colour widened to 8 bits a channel by repeating its top bits.
void Unpack565(uint16_t v, uint8_t* rgb) {
  uint8_t r = (v >> 11) & 0x1f;
  uint8_t g = (v >> 5) & 0x3f;
  uint8_t b = v & 0x1f;
  // Repeating the top bits makes the range reach both ends: 0 stays 0 and 31 becomes 248 | 7 =
  // 255, where a plain shift would stop at 248.
  rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
  rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
  rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

// The integer rounding (truncating thirds and halves) is what hardware decoders and the
// reference libraries agree on.
void DecodeColours(const uint8_t* block, bool one_bit_alpha, uint8_t* rgba) {
  uint16_t a = static_cast<uint16_t>(block[0] | block[1] << 8);
  uint16_t b = static_cast<uint16_t>(block[2] | block[3] << 8);
  uint8_t codes[16];
  Unpack565(a, codes);
  Unpack565(b, codes + 4);
  // The order of the two packed colours selects the mode, so they are compared as stored, before
  // widening.
  bool three = one_bit_alpha && a <= b;
  for (int i = 0; i < 3; ++i) {
    int c = codes[i];
    int d = codes[4 + i];
    if (three) {
      codes[8 + i] = static_cast<uint8_t>((c + d) / 2);
      codes[12 + i] = 0;
    } else {
      // For channel values 255 and 0 this gives 170 and 85.
      codes[8 + i] = static_cast<uint8_t>((2 * c + d) / 3);
      codes[12 + i] = static_cast<uint8_t>((c + 2 * d) / 3);
    }
  }
  codes[3] = codes[7] = codes[11] = 255;
  codes[15] = three ? 0 : 255;
  for (int p = 0; p < kBlockPixels; ++p) {
    // One byte holds a row, its lowest two bits the leftmost pixel. Pixel 6 is in byte 5, bits 4
    // and 5.
    int index = (block[4 + p / 4] >> (2 * (p % 4))) & 3;
    for (int k = 0; k < 4; ++k) rgba[4 * p + k] = codes[4 * index + k];
  }
}

}  // namespace

void DecodeDxt1Block(const uint8_t block[kDxt1BlockBytes], uint8_t rgba[4 * kBlockPixels]) {
  DecodeColours(block, true, rgba);
}

void DecodeDxt3Block(const uint8_t block[kDxt35BlockBytes], uint8_t rgba[4 * kBlockPixels]) {
  DecodeColours(block + 8, false, rgba);
  // Has to follow DecodeColours, which sets every alpha to 255. Copying the nibble into both
  // halves maps 0 to 0, 8 to 0x88 and 15 to 255.
  for (int p = 0; p < kBlockPixels; ++p) {
    uint8_t nibble = (block[p / 2] >> (4 * (p % 2))) & 0x0f;
    rgba[4 * p + 3] = static_cast<uint8_t>(nibble | nibble << 4);
  }
}

void DecodeDxt5Block(const uint8_t block[kDxt35BlockBytes], uint8_t rgba[4 * kBlockPixels]) {
  DecodeColours(block + 8, false, rgba);
  int a0 = block[0];
  int a1 = block[1];
  uint8_t codes[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
  if (a0 <= a1) {
    // Four steps between the ends: 100 and 200 give 120, 140, 160 and 180, leaving two codes for
    // exact 0 and 255.
    for (int i = 1; i < 5; ++i) codes[1 + i] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
    codes[6] = 0;
    codes[7] = 255;
  } else {
    // Six steps between the ends: 240 and 100 give 220, 200, 180, 160, 140 and 120.
    for (int i = 1; i < 7; ++i) codes[1 + i] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
  }
  // Sixteen 3-bit indices in two runs of three bytes, eight pixels each.
  for (int run = 0; run < 2; ++run) {
    const uint8_t* bits = block + 2 + 3 * run;
    uint32_t value = uint32_t{bits[0]} | uint32_t{bits[1]} << 8 | uint32_t{bits[2]} << 16;
    for (int k = 0; k < 8; ++k) rgba[4 * (8 * run + k) + 3] = codes[(value >> (3 * k)) & 7];
  }
}

}  // namespace morvane
