/*
 * Decodes PNG bytes into four-channel pixels with a private static copy of stb_image; ok stays
 * false when decoding fails.
 */
#include "tools/png_image.h"

#include <limits>

#include "support/test_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace morvane::test {

PngImage ReadPng(const std::vector<uint8_t>& bytes) {
  PngImage image;
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return image;
  int w = 0, h = 0, n = 0;
  // The last 4 asks for RGBA output; n still receives the channel count stored in the file.
  stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!px) return image;
  image.ok = true;
  image.width = w;
  image.height = h;
  image.channels = n;
  image.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return image;
}

PngImage ReadPngFile(const std::filesystem::path& path) {
  return ReadPng(ReadFile(path));
}

}  // namespace morvane::test
