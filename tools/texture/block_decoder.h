#pragma once
// The three block-compressed colour formats, one 4x4 block at a time: bytes copied out of the
// file by the cursor in, sixteen RGBA pixels (row by row) out.
#include <cstdint>

namespace morvane {

inline constexpr int kBlockSide = 4;
inline constexpr int kBlockPixels = kBlockSide * kBlockSide;
inline constexpr uint32_t kDxt1BlockBytes = 8;
inline constexpr uint32_t kDxt35BlockBytes = 16;

// Colour block with its 1-bit alpha: where the first colour is not above the second, the fourth
// code is transparent black.
void DecodeDxt1Block(const uint8_t block[kDxt1BlockBytes], uint8_t rgba[4 * kBlockPixels]);
// Explicit 4-bit alpha, then a colour block that always has four colours.
void DecodeDxt3Block(const uint8_t block[kDxt35BlockBytes], uint8_t rgba[4 * kBlockPixels]);
// Interpolated 8-bit alpha, then a colour block that always has four colours.
void DecodeDxt5Block(const uint8_t block[kDxt35BlockBytes], uint8_t rgba[4 * kBlockPixels]);

}  // namespace morvane
