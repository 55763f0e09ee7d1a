/*
 * Takes a parsed model view to a written GLB and turns the outcome into a status. Checks, texture
 * loading and planning all come before the output is started, so a model that cannot be planned
 * never gets as far as the destination. The plan keeps a pointer to the texture set in this
 * function's frame, which therefore has to live until the bytes are written.
 */
#include <string>

#include "ogf2gltf/gltf_export.h"
#include "ogf2gltf/gltf_images.h"
#include "platform/format.h"
#include "toolkit/model_input.h"

namespace morvane {

namespace {

// A dot in first place does not count as an extension: "a/b.c.ogf" gives "b.c", while "a/.ogf"
// stays ".ogf".
std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

}  // namespace

int ExportModel(const tool::Messages& m, const std::string& src, const OgfView& view,
                unsigned threads, const std::string& dest, FileId input,
                std::vector<uint8_t>* memory, const ExportSettings& settings) {
  if (!view.has_header) {
    tool::SayNotAModel(m, src, view);
    return tool::kNotDone;
  }
  GltfPlan plan;
  std::string error;
  GltfOptions options;
  options.keep_unused = settings.keep_unused;
  options.lightmaps = settings.lightmaps;
  options.threads = threads;
  TextureSet textures;
  size_t texture_problems = 0;
  // Checked before the textures, so that none are loaded for a model that will be refused; the
  // text left in error is reported further down.
  bool exportable = CheckExportable(view, error);
  if (exportable && !settings.texture_folders.empty()) {
    textures = LoadTextures(ExportedTextureNames(view, settings.lightmaps),
                            settings.texture_folders, TextureKeep::kPng, threads);
    texture_problems = PrintTextureProblems(textures, m.err);
    options.textures = &textures;
  }
  // The short circuit matters: planning is skipped after a failed check, so error still holds the
  // check's reason.
  if (!exportable || !PlanGltf(view, Stem(src), options, plan, error)) {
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
  // This empties plan.json, so the summary below reads only the plan's counts and its image list.
  WriteGlb(view, plan, threads, file, normals);
  if (normals.renormalised) {
    std::fprintf(m.out, "normals rescaled to unit length: %zu\n", normals.renormalised);
  }
  if (normals.recomputed) {
    std::fprintf(m.out, "normals recomputed from faces: %zu\n", normals.recomputed);
  }
  // The OK line comes after this, so it is never printed for an output that failed to finish.
  if (!tool::FinishOutput(m, file)) return tool::kNotDone;
  std::string images = options.textures ? Format(", images %zu", plan.images.size()) : "";
  std::string dropped = settings.keep_unused ? "" : Format(", unused v %zu dropped", plan.dropped);
  std::fprintf(m.out, "writing %s [primitives %zu, materials %zu%s, v %zu, i %zu%s] OK\n",
               tool::Quoted(dest).c_str(), plan.primitives.size(), plan.materials, images.c_str(),
               plan.vertices, plan.indices, dropped.c_str());
  // A texture not found leaves its material without an image: worth reading.
  return texture_problems ? tool::kWorthReading : tool::kClean;
}

}  // namespace morvane
