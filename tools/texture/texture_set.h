#pragma once
// The textures a model names, each looked up once and each file read, decoded and encoded once
// however many names lead to it, on all cores. Only the encoded images are kept (and, when
// asked, the decoded pixels): at most one decoded image a worker is alive at a time otherwise.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "texture/dds_reader.h"

namespace morvane {

enum class TextureState { kFound, kNotFound, kUnsupported };

struct TextureImage {
  std::string path;    // the file
  bool ok = false;     // read and decoded (and encoded, when asked)
  std::string reason;  // why not
  bool alpha = false;  // some alpha below 255
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> png;  // RGB, or RGBA where there is alpha
  RgbaImage pixels;          // kept only when asked for
};

struct TextureEntry {
  std::string name;  // as the model gives it
  TextureState state = TextureState::kNotFound;
  size_t image = 0;  // in TextureSet::images, when found or unsupported
};

struct TextureSet {
  std::vector<TextureEntry> entries;  // one a name, in the order given
  std::vector<TextureImage> images;   // one a file, in the order first named
};

enum class TextureKeep { kPng, kPixels };

// Looks the names up (they must be distinct); the same file reached by two names is one image.
// Nothing is read yet.
TextureSet FindTextures(const std::vector<std::string>& names,
                        const std::vector<std::string>& folders);

// Reads images [begin, end) on up to `threads` threads; the names of those that fail become
// unsupported.
void LoadImages(TextureSet& set, size_t begin, size_t end, TextureKeep keep, unsigned threads);

// Both: every image read.
TextureSet LoadTextures(const std::vector<std::string>& names,
                        const std::vector<std::string>& folders, TextureKeep keep,
                        unsigned threads);

// One line for each name not found or not supported, in the order of the entries; how many.
size_t PrintTextureProblems(const TextureSet& set, FILE* out);

}  // namespace morvane
