/*
 * Turns texture names into a set of entries that point by index at shared images, then fills those
 * images in parallel. FindTextures settles which file each name leads to; LoadImages must come
 * after it, since it works on the image slots made there. Workers write only to their own images,
 * and the entries' states are updated once the parallel part is over. A failure is kept as text in
 * the image and reported later, so one bad file does not stop the others.
 */
#include "texture/texture_set.h"

#include <map>

#include "platform/file_input.h"
#include "platform/parallel_for.h"
#include "texture/png_writer.h"
#include "texture/texture_lookup.h"
#include "toolkit/tool_main.h"

namespace morvane {

namespace {

// Leaves `ok` false on each early return, with the reason set here for a failed read or encode and
// by ReadDds through its last argument.
void LoadImage(TextureImage& image, TextureKeep keep) {
  FileBytes bytes;
  if (!ReadWholeFile(image.path, bytes)) {
    image.reason = "cannot be read";
    return;
  }
  RgbaImage pixels;
  if (!ReadDds(bytes.data, bytes.size, pixels, image.reason)) return;
  image.width = pixels.width;
  image.height = pixels.height;
  image.alpha = pixels.HasAlpha();
  if (keep == TextureKeep::kPixels) {
    image.pixels = std::move(pixels);
    image.ok = true;
    return;
  }
  int channels = 4;
  if (!image.alpha) {
    // Packed to RGB in place: each pixel moves down, never over one not yet read.
    std::vector<uint8_t>& p = pixels.rgba;
    size_t n = p.size() / 4;
    // Pixel 1 moves from bytes 4..6 to 3..5. The vector keeps its old size; with 3 channels only
    // the first 3 * n bytes are picture.
    for (size_t k = 0; k < n; ++k) {
      p[3 * k] = p[4 * k];
      p[3 * k + 1] = p[4 * k + 1];
      p[3 * k + 2] = p[4 * k + 2];
    }
    channels = 3;
  }
  if (!EncodePng(pixels.rgba.data(), pixels.width, pixels.height, channels, image.png)) {
    image.reason = "cannot be encoded as PNG";
    return;
  }
  image.ok = true;
}

}  // namespace

TextureSet FindTextures(const std::vector<std::string>& names,
                        const std::vector<std::string>& folders) {
  TextureSet set;
  TextureLookup lookup(folders);
  std::map<std::string, size_t> by_path;
  for (const std::string& name : names) {
    TextureEntry e;
    e.name = name;
    std::string path;
    if (lookup.Find(name, path)) {
      // The size before the append is the new image's index. Names leading to files A, B, A get
      // images 0, 1, 0, and the third adds nothing.
      auto found = by_path.try_emplace(path, set.images.size());
      if (found.second) {
        set.images.emplace_back();
        set.images.back().path = path;
      }
      e.image = found.first->second;
      e.state = TextureState::kFound;
    }
    set.entries.push_back(std::move(e));
  }
  return set;
}

void LoadImages(TextureSet& set, size_t begin, size_t end, TextureKeep keep, unsigned threads) {
  // `begin` must not exceed `end`, as the difference is unsigned. The loop counts from 0, so [4,
  // 6) runs k = 0 and 1 on images 4 and 5.
  ParallelFor(end - begin, 1, threads, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) LoadImage(set.images[begin + k], keep);
  });
  // Several entries may share a failed image, so all are scanned. Images outside the range are
  // skipped: there a false `ok` may only mean not loaded yet.
  for (TextureEntry& e : set.entries) {
    if (e.state == TextureState::kFound && e.image >= begin && e.image < end &&
        !set.images[e.image].ok) {
      e.state = TextureState::kUnsupported;
    }
  }
}

TextureSet LoadTextures(const std::vector<std::string>& names,
                        const std::vector<std::string>& folders, TextureKeep keep,
                        unsigned threads) {
  TextureSet set = FindTextures(names, folders);
  LoadImages(set, 0, set.images.size(), keep, threads);
  return set;
}

size_t PrintTextureProblems(const TextureSet& set, FILE* out) {
  size_t n = 0;
  for (const TextureEntry& e : set.entries) {
    if (e.state == TextureState::kNotFound) {
      std::fprintf(out, "texture not found: %s (%s)\n", tool::Quoted(e.name).c_str(),
                   tool::Printable(TextureFileName(e.name)).c_str());
      ++n;
    } else if (e.state == TextureState::kUnsupported) {
      const TextureImage& image = set.images[e.image];
      std::fprintf(out, "texture not supported: %s (%s): %s\n", tool::Quoted(e.name).c_str(),
                   tool::Printable(image.path).c_str(), image.reason.c_str());
      ++n;
    }
  }
  return n;
}

}  // namespace morvane
