// ogfinfo: lists what a model file holds and, with --check, every fault found in it.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ogf/ogf_reader.h"
#include "platform/file_input.h"

namespace morvane {
namespace {

constexpr int kSound = 0;
constexpr int kProblems = 1;
constexpr int kUnreadable = 2;

const char* Plural(uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

void PrintBox(FILE* out, const float* lo, const float* hi) {
  std::fprintf(out, "(%g %g %g) - (%g %g %g)", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

void PrintProblems(FILE* out, const OgfFile& f) {
  for (const OgfProblem& p : f.problems) {
    std::fprintf(out, "!!! at byte %zu: %s\n", p.offset, p.text.c_str());
  }
}

void PrintListing(FILE* out, const OgfFile& f) {
  const OgfVisualHeader& h = f.header;
  std::fprintf(out, "root: format %u, type %u, shader %u\n", h.format_version, h.visual_type,
               h.shader_id);
  std::fprintf(out, "  bbox ");
  PrintBox(out, h.bbox_min, h.bbox_max);
  std::fprintf(out, "\n  sphere (%g %g %g) radius %g\n", h.sphere_centre[0], h.sphere_centre[1],
               h.sphere_centre[2], h.sphere_radius);
  if (f.has_description) {
    std::fprintf(out, "description: source '%s'\n", f.description.source_name.c_str());
    for (const OgfCreator& c : f.description.creators) {
      std::fprintf(out, "  creator '%s' time %u\n", c.name.c_str(), c.time);
    }
  } else {
    std::fprintf(out, "description: none readable\n");
  }
  std::fprintf(out, "children: %zu\n", f.children.size());
  uint64_t vertices = 0;
  uint64_t indices = 0;
  std::vector<std::pair<std::string, size_t>> textures;
  for (const OgfChild& c : f.children) {
    std::fprintf(out, "  child %u: type %u, texture '%s', shader '%s', v %u, i %u, bbox ",
                 c.chunk_id, c.header.visual_type, c.texture.c_str(), c.shader.c_str(),
                 c.vertex_count, c.index_count);
    PrintBox(out, c.header.bbox_min, c.header.bbox_max);
    std::fprintf(out, "%s\n", c.complete ? "" : " (damaged)");
    vertices += c.vertex_count;
    indices += c.index_count;
    size_t k = 0;
    while (k < textures.size() && textures[k].first != c.texture) ++k;
    if (k == textures.size()) textures.emplace_back(c.texture, 0);
    ++textures[k].second;
  }
  std::fprintf(out, "totals: %zu %s, %llu vertices, %llu indices, %llu triangles\n",
               f.children.size(), Plural(f.children.size(), "child", "children"),
               static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(indices),
               static_cast<unsigned long long>(indices / 3));
  std::fprintf(out, "textures: %zu\n", textures.size());
  for (const auto& [name, count] : textures) {
    std::fprintf(out, "  '%s': %zu %s\n", name.c_str(), count, Plural(count, "child", "children"));
  }
}

int Run(int argc, char** argv, FILE* out) {
  bool check = false;
  const char* path = nullptr;
  bool usage = false;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--check") == 0) {
      check = true;
    } else if (argv[k][0] == '-' || path) {
      usage = true;
    } else {
      path = argv[k];
    }
  }
  if (usage || !path) {
    std::fprintf(out, "usage: ogfinfo [--check] FILE.ogf\n");
    return kUnreadable;
  }
  FileBytes bytes;
  if (!ReadWholeFile(path, bytes)) {
    std::fprintf(out, "ERR: cannot read '%s'\n", path);
    return kUnreadable;
  }
  OgfFile f = ReadOgf(bytes.data, bytes.size);
  std::fprintf(out, "'%s': %zu bytes\n", path, bytes.size);
  if (!f.has_header) {
    std::fprintf(out, "ERR: '%s' is not a readable model file\n", path);
    PrintProblems(out, f);
    return kUnreadable;
  }
  PrintListing(out, f);
  if (check) {
    if (f.problems.empty()) {
      std::fprintf(out, "check: no problems\n");
    } else {
      std::fprintf(out, "check: %zu %s\n", f.problems.size(),
                   Plural(f.problems.size(), "problem", "problems"));
      PrintProblems(out, f);
    }
  } else if (!f.problems.empty()) {
    std::fprintf(out, "!!! %zu %s found; 'ogfinfo --check' lists them\n", f.problems.size(),
                 Plural(f.problems.size(), "problem", "problems"));
  }
  return f.problems.empty() ? kSound : kProblems;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) { return morvane::Run(argc, argv, stdout); }
