#pragma once
// DDS files made for the tests: a header with the fields a test wants, then the pixel bytes.
// Uses the reader's constants for the layout, with the pixel encoders of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "texture/dds_format.h"

namespace morvane::ddstest {

struct DdsFile {
  uint32_t width = 4, height = 4;
  uint32_t flags = 0x1007;  // caps, height, width, pixel format
  uint32_t pitch = 0;
  uint32_t depth = 0;
  uint32_t pf_flags = kDdpfFourCc;
  uint32_t fourcc = kFourCcDxt1;
  uint32_t bits = 0;
  uint32_t masks[4] = {};
  uint32_t caps2 = 0;
  uint32_t header_size = kDdsHeaderSize;
  std::vector<uint8_t> data;
};

inline void U32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

inline std::vector<uint8_t> Bytes(const DdsFile& f) {
  std::vector<uint8_t> b;
  U32(b, kDdsMagic);
  U32(b, f.header_size);
  U32(b, f.flags);
  U32(b, f.height);
  U32(b, f.width);
  U32(b, f.pitch);
  U32(b, f.depth);
  U32(b, 1);  // mip levels
  for (int k = 0; k < 11; ++k) U32(b, 0);
  U32(b, kDdsPixelFormatSize);
  U32(b, f.pf_flags);
  U32(b, f.fourcc);
  U32(b, f.bits);
  for (uint32_t m : f.masks) U32(b, m);
  U32(b, 0x1000);  // caps: texture
  U32(b, f.caps2);
  for (int k = 0; k < 3; ++k) U32(b, 0);
  b.insert(b.end(), f.data.begin(), f.data.end());
  return b;
}

// An uncompressed file of the layout named, from RGBA pixels (rows from the top).
inline DdsFile Uncompressed(const char* layout, uint32_t w, uint32_t h,
                            const std::vector<uint8_t>& rgba) {
  DdsFile f;
  f.width = w;
  f.height = h;
  f.pf_flags = kDdpfRgb;
  f.fourcc = 0;
  std::string name = layout;
  bool alpha = name == "A8R8G8B8";
  int bytes = name == "R8G8B8" ? 3 : 4;
  f.bits = 8 * bytes;
  f.masks[0] = 0xff0000;
  f.masks[1] = 0xff00;
  f.masks[2] = 0xff;
  if (alpha) {
    f.pf_flags |= kDdpfAlphaPixels;
    f.masks[3] = 0xff000000;
  }
  for (size_t p = 0; p < size_t{w} * h; ++p) {
    f.data.push_back(rgba[4 * p + 2]);
    f.data.push_back(rgba[4 * p + 1]);
    f.data.push_back(rgba[4 * p + 0]);
    // X8R8G8B8 stores a byte that means nothing: make it look like alpha to catch its use.
    if (bytes == 4) f.data.push_back(alpha ? rgba[4 * p + 3] : 0x40);
  }
  return f;
}

inline DdsFile Compressed(uint32_t fourcc, uint32_t w, uint32_t h, std::vector<uint8_t> blocks) {
  DdsFile f;
  f.width = w;
  f.height = h;
  f.fourcc = fourcc;
  f.data = std::move(blocks);
  return f;
}

}  // namespace morvane::ddstest
