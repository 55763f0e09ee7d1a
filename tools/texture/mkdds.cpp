// mkdds: writes DXT1 textures of one size for benchmarks and demos, one for each texture name
// given (on the command line, or one a line on standard input), where the tools look them up:
// `wood\trim_001` becomes DIR/wood/trim_001.dds. The pictures are smooth colour fields with
// fine noise, so that their PNG files are about as large as a real texture's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "texture/block_decoder.h"
#include "texture/dds_format.h"
#include "texture/texture_lookup.h"

namespace morvane {
namespace {

void U32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

uint16_t Pack565(int r, int g, int b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

std::vector<uint8_t> MakeDxt1(uint32_t side, uint32_t seed) {
  std::vector<uint8_t> b;
  U32(b, kDdsMagic);
  U32(b, kDdsHeaderSize);
  U32(b, 0x81007);  // caps, height, width, pixel format, linear size
  U32(b, side);
  U32(b, side);
  U32(b, std::max(1u, side / 4) * std::max(1u, side / 4) * kDxt1BlockBytes);
  U32(b, 0);
  U32(b, 1);
  for (int k = 0; k < 11; ++k) U32(b, 0);
  U32(b, kDdsPixelFormatSize);
  U32(b, kDdpfFourCc);
  U32(b, kFourCcDxt1);
  for (int k = 0; k < 5; ++k) U32(b, 0);
  U32(b, 0x1000);
  for (int k = 0; k < 4; ++k) U32(b, 0);
  uint32_t blocks = std::max(1u, (side + 3) / 4);
  uint32_t h = Hash(seed);
  int base[3] = {int(h & 127) + 64, int(h >> 8 & 127) + 64, int(h >> 16 & 127) + 64};
  for (uint32_t by = 0; by < blocks; ++by) {
    for (uint32_t bx = 0; bx < blocks; ++bx) {
      int shade = int((bx + by) * 64 / blocks);
      uint16_t c0 = Pack565(std::min(255, base[0] + shade), std::min(255, base[1] + shade / 2),
                            std::min(255, base[2] + shade / 3));
      uint16_t c1 = Pack565(base[0] / 2, base[1] / 2, base[2] / 2);
      if (c0 <= c1) c0 = static_cast<uint16_t>(c1 + 1);
      U32(b, uint32_t{c0} | uint32_t{c1} << 16);
      // Mostly the first two codes, with one pixel in four from the other two.
      uint32_t noise = Hash(seed * 1000003u + by * blocks + bx);
      U32(b, (noise & 0x55555555u) | (noise & Hash(noise) & 0xaaaaaaaau & 0x22222222u));
    }
  }
  return b;
}

int Run(int argc, char** argv) {
  uint32_t side = 1024;
  uint32_t seed = 1;
  std::vector<std::string> names;
  const char* dir = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--size") == 0 && k + 1 < argc) {
      side = static_cast<uint32_t>(std::strtoul(argv[++k], nullptr, 10));
    } else if (std::strcmp(argv[k], "--seed") == 0 && k + 1 < argc) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++k], nullptr, 10));
    } else if (std::strcmp(argv[k], "--help") == 0 || argv[k][0] == '-') {
      std::printf(
          "usage: mkdds [--size N] [--seed S] DIR [NAME...]   (names from standard input "
          "when none are given)\n");
      return std::strcmp(argv[k], "--help") == 0 ? 0 : 1;
    } else if (!dir) {
      dir = argv[k];
    } else {
      names.emplace_back(argv[k]);
    }
  }
  if (!dir || side == 0 || side > kDdsMaxSide) {
    std::fprintf(stderr, "mkdds: a folder and a size from 1 to %u are needed\n", kDdsMaxSide);
    return 1;
  }
  if (names.empty()) {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty()) names.push_back(line);
    }
  }
  for (size_t k = 0; k < names.size(); ++k) {
    std::string path = std::string(dir) + "/" + TextureFileName(names[k]);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> bytes = MakeDxt1(side, seed + static_cast<uint32_t>(k));
    OutputFile out;
    if (!CreateOutput(out, path, nullptr)) {
      std::fprintf(stderr, "mkdds: cannot create '%s'\n", path.c_str());
      return 1;
    }
    WriteBytes(out, bytes.data(), bytes.size());
    if (!CommitOutput(out)) {
      std::fprintf(stderr, "mkdds: cannot write '%s'\n", path.c_str());
      return 1;
    }
  }
  std::printf("mkdds: %zu textures of %u x %u in '%s'\n", names.size(), side, side, dir);
  return 0;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  return morvane::Run(argc, argv);
}
