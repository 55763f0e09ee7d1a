#pragma once
// 8-bit PNG files in memory, one code path on every system: stb_image_write lays out the file,
// zlib deflates it.
#include <cstdint>
#include <vector>

namespace morvane {

// `channels` is 3 (RGB) or 4 (RGBA); rows from the top, packed. False when the encoder fails
// (out of memory, or a picture wider or taller than it can take).
bool EncodePng(const uint8_t* pixels, uint32_t width, uint32_t height, int channels,
               std::vector<uint8_t>& png);

}  // namespace morvane
