// ogf2gltf: exports a model file as binary glTF 2.0, for any glTF viewer.
#include <cstdio>
#include <string>
#include <vector>

#include "ogf/ogf_reader.h"
#include "ogf2gltf/gltf_export.h"
#include "platform/file_input.h"
#include "platform/output_file.h"

namespace morvane {
namespace {

constexpr int kProblems = 1;
constexpr int kUnreadable = 2;

std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

int Run(int argc, char** argv, FILE* out) {
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fprintf(out, "usage: ogf2gltf FILE.ogf OUT.glb\n");
    return kUnreadable;
  }
  const char* src = argv[1];
  const char* dest = argv[2];
  FileBytes bytes;
  if (!ReadWholeFile(src, bytes)) {
    std::fprintf(out, "ERR: cannot read '%s'\n", src);
    return kUnreadable;
  }
  OgfFile f = ReadOgf(bytes.data, bytes.size);
  if (!f.has_header) {
    std::fprintf(out, "ERR: '%s' is not a readable model file\n", src);
    for (const OgfProblem& p : f.problems) {
      std::fprintf(out, "!!! at byte %zu: %s\n", p.offset, p.text.c_str());
    }
    return kUnreadable;
  }
  GltfExport result;
  std::string error;
  if (!BuildGltf(f, Stem(src), result, error)) {
    std::fprintf(out, "ERR: '%s' cannot be exported: %s\n", src, error.c_str());
    std::fprintf(out, "ERR: 'ogfinfo --check %s' lists every problem\n", src);
    return kProblems;
  }
  for (const std::string& note : result.notes) std::fprintf(out, "!!! %s\n", note.c_str());
  if (result.renormalised_normals) {
    std::fprintf(out, "normals rescaled to unit length: %zu\n", result.renormalised_normals);
  }
  if (result.recomputed_normals) {
    std::fprintf(out, "normals recomputed from faces: %zu\n", result.recomputed_normals);
  }
  std::vector<uint8_t> glb;
  OutputFile file;
  if (!EncodeGlb(result.model, glb) || !CreateOutput(file, dest, nullptr)) {
    std::fprintf(out, "ERR: cannot create '%s'\n", dest);
    return kProblems;
  }
  WriteBytes(file, glb.data(), glb.size());
  if (!CommitOutput(file)) {
    std::fprintf(out, "ERR: cannot write '%s'\n", dest);
    return kProblems;
  }
  std::fprintf(out, "writing '%s' [primitives %zu, materials %zu, v %zu, i %zu] OK\n", dest,
               result.primitives, result.model.materials.size(), result.vertices,
               result.indices);
  return 0;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) { return morvane::Run(argc, argv, stdout); }
