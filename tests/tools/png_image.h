#pragma once
// PNG files read back for the tests, through stb_image (Debian libstb-dev): a decoder that is
// not the writer's.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace morvane::test {

struct PngImage {
  bool ok = false;
  int width = 0, height = 0;
  int channels = 0;           // as stored in the file: 3 RGB, 4 RGBA
  std::vector<uint8_t> rgba;  // always 4 a pixel
};

PngImage ReadPng(const std::vector<uint8_t>& bytes);
PngImage ReadPngFile(const std::filesystem::path& path);

}  // namespace morvane::test
