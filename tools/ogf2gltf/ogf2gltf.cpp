// ogf2gltf: exports a model file as binary glTF 2.0, for any glTF viewer.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ogf/ogf_view.h"
#include "ogf2gltf/gltf_export.h"
#include "ogf2gltf/gltf_images.h"
#include "platform/file_input.h"
#include "platform/format.h"
#include "platform/output_file.h"
#include "platform/parallel_for.h"

namespace morvane {
namespace {

constexpr int kProblems = 1;
constexpr int kUnreadable = 2;
constexpr int kSomethingToRead = 2;

struct Options {
  const char* src = nullptr;
  const char* dest = nullptr;
  std::vector<std::string> texture_folders;
  bool keep_unused = false;
  bool lightmaps = true;
};

bool ParseArguments(int argc, char** argv, Options& o) {
  for (int k = 1; k < argc; ++k) {
    const char* a = argv[k];
    if (std::strcmp(a, "--textures") == 0) {
      if (++k == argc) return false;
      o.texture_folders.emplace_back(argv[k]);
    } else if (std::strcmp(a, "--lightmaps") == 0) {
      if (++k == argc) return false;
      if (std::strcmp(argv[k], "skip") == 0) {
        o.lightmaps = false;
      } else if (std::strcmp(argv[k], "scene") == 0) {
        o.lightmaps = true;
      } else {
        return false;
      }
    } else if (std::strcmp(a, "--keep-unused") == 0) {
      o.keep_unused = true;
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

std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

int Run(int argc, char** argv, FILE* out) {
  Options o;
  if (!ParseArguments(argc, argv, o)) {
    std::fprintf(out, "usage: ogf2gltf FILE.ogf OUT.glb\n");
    std::fprintf(out, "  [--textures DIR]... [--lightmaps scene|skip] [--keep-unused]\n");
    return kUnreadable;
  }
  const char* src = o.src;
  const char* dest = o.dest;
  FileBytes bytes;
  if (!ReadWholeFile(src, bytes)) {
    std::fprintf(out, "ERR: cannot read '%s'\n", src);
    return kUnreadable;
  }
  const unsigned threads = WorkerThreads();
  TouchPages(bytes, threads);
  OgfView view = ViewOgf(bytes.data, bytes.size, threads);
  if (!view.has_header) {
    std::fprintf(out, "ERR: '%s' is not a readable model file\n", src);
    for (const OgfProblem& p : view.problems) {
      std::fprintf(out, "!!! at byte %zu: %s\n", p.offset, p.text.c_str());
    }
    return kUnreadable;
  }
  GltfPlan plan;
  std::string error;
  GltfOptions options;
  options.keep_unused = o.keep_unused;
  options.lightmaps = o.lightmaps;
  options.threads = threads;
  TextureSet textures;
  size_t texture_problems = 0;
  bool exportable = CheckExportable(view, error);
  if (exportable && !o.texture_folders.empty()) {
    textures = LoadTextures(ExportedTextureNames(view, o.lightmaps), o.texture_folders,
                            TextureKeep::kPng, threads);
    texture_problems = PrintTextureProblems(textures, out);
    options.textures = &textures;
  }
  if (!exportable || !PlanGltf(view, Stem(src), options, plan, error)) {
    std::fprintf(out, "ERR: '%s' cannot be exported: %s\n", src, error.c_str());
    std::fprintf(out, "ERR: 'ogfinfo --check %s' lists every problem\n", src);
    return kProblems;
  }
  for (const std::string& note : plan.notes) std::fprintf(out, "!!! %s\n", note.c_str());
  OutputFile file;
  if (!CreateOutput(file, dest, nullptr)) {
    std::fprintf(out, "ERR: cannot create '%s'\n", dest);
    return kProblems;
  }
  GltfNormals normals;
  WriteGlb(view, plan, threads, file, normals);
  if (normals.renormalised) {
    std::fprintf(out, "normals rescaled to unit length: %zu\n", normals.renormalised);
  }
  if (normals.recomputed) {
    std::fprintf(out, "normals recomputed from faces: %zu\n", normals.recomputed);
  }
  if (!CommitOutput(file)) {
    std::fprintf(out, "ERR: cannot write '%s'\n", dest);
    return kProblems;
  }
  std::string images = options.textures ? Format(", images %zu", plan.images.size()) : "";
  std::string dropped = o.keep_unused ? "" : Format(", unused v %zu dropped", plan.dropped);
  std::fprintf(out, "writing '%s' [primitives %zu, materials %zu%s, v %zu, i %zu%s] OK\n", dest,
               plan.primitives.size(), plan.materials, images.c_str(), plan.vertices, plan.indices,
               dropped.c_str());
  return texture_problems ? kSomethingToRead : 0;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  // A file-size limit must fail the write, not kill the program before it can clean up.
  std::signal(SIGXFSZ, SIG_IGN);
  return morvane::Run(argc, argv, stdout);
}
