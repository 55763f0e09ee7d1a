#include "texture/png_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <limits>

namespace morvane {
namespace {

// On 1024 x 1024 textures level 4 deflates in half the time of zlib's default (6) for files some
// 5 % larger: the export's time is mostly the textures'.
constexpr int kDeflateLevel = 4;

// stb's deflate step replaced by zlib's; stb frees the result with free().
unsigned char* ZlibCompress(unsigned char* data, int length, int* out_length, int /*quality*/) {
  uLongf bound = compressBound(static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(bound));
  if (!out) return nullptr;
  if (compress2(out, &bound, data, static_cast<uLong>(length), kDeflateLevel) != Z_OK ||
      bound > static_cast<uLongf>(std::numeric_limits<int>::max())) {
    std::free(out);
    return nullptr;
  }
  *out_length = static_cast<int>(bound);
  return out;
}

}  // namespace
}  // namespace morvane

#define STBIW_ZLIB_COMPRESS morvane::ZlibCompress
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace morvane {

bool EncodePng(const uint8_t* pixels, uint32_t width, uint32_t height, int channels,
               std::vector<uint8_t>& png) {
  png.clear();
  // stb counts in int: (width * channels + 1) * height bytes must fit.
  constexpr uint64_t kLimit = std::numeric_limits<int>::max();
  if (width == 0 || height == 0 || (channels != 3 && channels != 4) ||
      (uint64_t{width} * channels + 1) * height > kLimit) {
    return false;
  }
  int length = 0;
  int stride = static_cast<int>(width) * channels;
  unsigned char* out = stbi_write_png_to_mem(pixels, stride, static_cast<int>(width),
                                             static_cast<int>(height), channels, &length);
  if (!out) return false;
  png.assign(out, out + length);
  std::free(out);
  return true;
}

}  // namespace morvane
