// ogf2png: a picture of a model file, from above or isometric, for previews and reports.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ogf/ogf_view.h"
#include "ogf2png/picture.h"
#include "ogf2png/png_file.h"
#include "platform/file_input.h"
#include "platform/output_file.h"
#include "platform/parallel_for.h"
#include "texture/texture_set.h"

namespace morvane {
namespace {

constexpr int kProblems = 1;
constexpr int kUnreadable = 2;
constexpr int kSomethingToRead = 2;
constexpr int kDefaultSize = 512;
constexpr int kMaxSize = 8192;

struct Options {
  const char* src = nullptr;
  const char* dest = nullptr;
  int size = kDefaultSize;
  Camera camera = Camera::kTop;
  std::vector<std::string> texture_folders;
};

// A whole number from 1 to kMaxSize, digits only.
bool ParseSize(const char* text, int& size) {
  long value = 0;
  if (!*text) return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > kMaxSize) return false;
  }
  if (value < 1) return false;
  size = static_cast<int>(value);
  return true;
}

bool ParseArguments(int argc, char** argv, Options& o) {
  for (int k = 1; k < argc; ++k) {
    const char* a = argv[k];
    if (std::strcmp(a, "--size") == 0) {
      if (++k == argc || !ParseSize(argv[k], o.size)) return false;
    } else if (std::strcmp(a, "--view") == 0) {
      if (++k == argc) return false;
      if (std::strcmp(argv[k], "top") == 0) {
        o.camera = Camera::kTop;
      } else if (std::strcmp(argv[k], "iso") == 0) {
        o.camera = Camera::kIso;
      } else {
        return false;
      }
    } else if (std::strcmp(a, "--textures") == 0) {
      if (++k == argc) return false;
      o.texture_folders.emplace_back(argv[k]);
    } else if (a[0] == '-') {
      return false;
    } else if (!o.src) {
      o.src = a;
    } else if (!o.dest) {
      o.dest = a;
    } else {
      return false;
    }
  }
  return o.src && o.dest;
}

int Run(int argc, char** argv, FILE* out) {
  Options o;
  if (!ParseArguments(argc, argv, o)) {
    std::fprintf(out, "usage: ogf2png MODEL.ogf OUT.png [--size N] [--view top|iso]\n");
    std::fprintf(out, "  N from 1 to %d pixels (default %d); the view from above by default\n",
                 kMaxSize, kDefaultSize);
    std::fprintf(out, "  --textures DIR (repeatable): draw each face with its texture\n");
    return kUnreadable;
  }
  FileBytes bytes;
  if (!ReadWholeFile(o.src, bytes)) {
    std::fprintf(out, "ERR: cannot read '%s'\n", o.src);
    return kUnreadable;
  }
  OgfView view = ViewOgf(bytes.data, bytes.size);
  if (!view.has_header) {
    std::fprintf(out, "ERR: '%s' is not a readable model file\n", o.src);
    for (const OgfProblem& p : view.problems) {
      std::fprintf(out, "!!! at byte %zu: %s\n", p.offset, p.text.c_str());
    }
    return kUnreadable;
  }
  size_t blocking = 0;
  if (const OgfProblem* first = FirstBlockingProblem(view, blocking)) {
    std::fprintf(out, "ERR: '%s' cannot be drawn: %zu %s, the first at byte %zu: %s\n", o.src,
                 blocking, blocking == 1 ? "problem" : "problems", first->offset,
                 first->text.c_str());
    std::fprintf(out, "ERR: 'ogfinfo --check %s' lists every problem\n", o.src);
    return kProblems;
  }
  Picture picture;
  DrawStats stats;
  TextureSet textures;
  PictureTextures drawn;
  if (!o.texture_folders.empty()) {
    textures = FindTextures(PictureTextureNames(view), o.texture_folders);
    drawn.set = &textures;
    drawn.threads = WorkerThreads();
  }
  DrawModel(view, o.camera, o.size, drawn.set ? &drawn : nullptr, picture, stats);
  size_t texture_problems = PrintTextureProblems(textures, out);
  std::vector<uint8_t> png;
  OutputFile file;
  if (!EncodePng(picture, png) || !CreateOutput(file, o.dest, nullptr)) {
    std::fprintf(out, "ERR: cannot create '%s'\n", o.dest);
    return kProblems;
  }
  WriteBytes(file, png.data(), png.size());
  if (!CommitOutput(file)) {
    std::fprintf(out, "ERR: cannot write '%s'\n", o.dest);
    return kProblems;
  }
  std::fprintf(out, "writing '%s' [%d x %d, %s, children %zu, triangles %zu] OK\n", o.dest, o.size,
               o.size, o.camera == Camera::kTop ? "top" : "iso", stats.children, stats.triangles);
  return texture_problems ? kSomethingToRead : 0;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  // A file-size limit must fail the write, not kill the program before it can clean up.
  std::signal(SIGXFSZ, SIG_IGN);
  return morvane::Run(argc, argv, stdout);
}
