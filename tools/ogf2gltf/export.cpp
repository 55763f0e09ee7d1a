#include <string>

#include "ogf2gltf/gltf_export.h"
#include "toolkit/model_input.h"

namespace morvane {

namespace {

std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

}  // namespace

int ExportModel(const tool::Messages& m, const std::string& src, const OgfView& view,
                unsigned threads, const std::string& dest, FileId input,
                std::vector<uint8_t>* memory) {
  if (!view.has_header) {
    tool::SayNotAModel(m, src, view);
    return tool::kNotDone;
  }
  GltfPlan plan;
  std::string error;
  if (!CheckExportable(view, error) || !PlanGltf(view, Stem(src), plan, error)) {
    m.Error("cannot export '" + src + "'", error);
    m.Say("'ogfinfo --check " + src + "' lists every problem");
    return tool::kNotDone;
  }
  // Leaving out what holds no triangle loses nothing that can be seen: not worth a status.
  for (const std::string& note : plan.notes) {
    std::fprintf(m.out, "note: %s\n", tool::Printable(note).c_str());
  }
  OutputFile file;
  if (!tool::StartOutput(m, file, dest, input, memory)) return tool::kNotDone;
  GltfNormals normals;
  WriteGlb(view, plan, threads, file, normals);
  if (normals.renormalised) {
    std::fprintf(m.out, "normals rescaled to unit length: %zu\n", normals.renormalised);
  }
  if (normals.recomputed) {
    std::fprintf(m.out, "normals recomputed from faces: %zu\n", normals.recomputed);
  }
  if (!tool::FinishOutput(m, file)) return tool::kNotDone;
  std::fprintf(m.out, "writing %s [primitives %zu, materials %zu, v %zu, i %zu] OK\n",
               tool::Quoted(dest).c_str(), plan.primitives.size(), plan.materials, plan.vertices,
               plan.indices);
  return tool::kClean;
}

}  // namespace morvane
