#pragma once
// The DDS file's layout: the header's size and fields, the flags read, and the pixel layouts
// that are decoded. Each one's home is here, for the reader and the tests' file builder alike.
#include <cstdint>

namespace morvane {

inline constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
inline constexpr uint32_t kDdsHeaderSize = 124;    // after the magic
inline constexpr uint32_t kDdsPixelFormatSize = 32;
inline constexpr uint32_t kDdsFileHeaderBytes = 4 + kDdsHeaderSize;

// Header flags.
inline constexpr uint32_t kDdsdPitch = 0x8;
inline constexpr uint32_t kDdsdDepth = 0x800000;
// Pixel format flags.
inline constexpr uint32_t kDdpfAlphaPixels = 0x1;
inline constexpr uint32_t kDdpfFourCc = 0x4;
inline constexpr uint32_t kDdpfRgb = 0x40;
// Second caps word.
inline constexpr uint32_t kDdsCaps2Cubemap = 0x200;
inline constexpr uint32_t kDdsCaps2Volume = 0x200000;

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kFourCcDxt1 = FourCc('D', 'X', 'T', '1');
inline constexpr uint32_t kFourCcDxt3 = FourCc('D', 'X', 'T', '3');
inline constexpr uint32_t kFourCcDxt5 = FourCc('D', 'X', 'T', '5');
inline constexpr uint32_t kFourCcDx10 = FourCc('D', 'X', '1', '0');

// The largest side read: what Direct3D's largest textures have, and what keeps every pixel
// count and PNG row within 32 bits.
inline constexpr uint32_t kDdsMaxSide = 16384;

enum class DdsLayout { kDxt1, kDxt3, kDxt5, kA8R8G8B8, kX8R8G8B8, kR8G8B8 };

// The uncompressed layouts: bits a pixel and the channel masks as the header gives them.
struct DdsRgbLayout {
  DdsLayout layout;
  const char* name;
  uint32_t bits;
  uint32_t r, g, b, a;
};
inline constexpr DdsRgbLayout kDdsRgbLayouts[] = {
    {DdsLayout::kA8R8G8B8, "A8R8G8B8", 32, 0xff0000, 0xff00, 0xff, 0xff000000},
    {DdsLayout::kX8R8G8B8, "X8R8G8B8", 32, 0xff0000, 0xff00, 0xff, 0},
    {DdsLayout::kR8G8B8, "R8G8B8", 24, 0xff0000, 0xff00, 0xff, 0},
};

}  // namespace morvane
