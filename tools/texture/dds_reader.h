#pragma once
// A DDS file's top mip level as 8-bit RGBA pixels. The file is untrusted: every field is read
// through the bounded cursor, and the pixels are allocated only once the file is known to hold
// all the bytes they are made from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows from the top
  bool HasAlpha() const;      // any alpha below 255
};

// False, with why in `reason` ("cube map", "truncated: ..."), when the file is not one that is
// read: DXT1, DXT3, DXT5, A8R8G8B8, X8R8G8B8 or R8G8B8, 2D, complete.
bool ReadDds(const uint8_t* data, size_t size, RgbaImage& image, std::string& reason);

}  // namespace morvane
