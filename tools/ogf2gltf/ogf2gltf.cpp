// ogf2gltf: exports a model file as binary glTF 2.0, for any glTF viewer.
#include <csignal>
#include <cstdio>
#include <string>

#include "ogf/ogf_view.h"
#include "ogf2gltf/gltf_export.h"
#include "platform/file_input.h"
#include "platform/output_file.h"
#include "platform/parallel_for.h"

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
  if (!CheckExportable(view, error) || !PlanGltf(view, Stem(src), plan, error)) {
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
  std::fprintf(out, "writing '%s' [primitives %zu, materials %zu, v %zu, i %zu] OK\n", dest,
               plan.primitives.size(), plan.materials, plan.vertices, plan.indices);
  return 0;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  // A file-size limit must fail the write, not kill the program before it can clean up.
  std::signal(SIGXFSZ, SIG_IGN);
  return morvane::Run(argc, argv, stdout);
}
