#include "harness.h"

#include <chrono>
#include <memory>
#include <vector>

#include "ogf/ogf_reader.h"

namespace morvane::fuzz {

namespace {

std::string ModelProblem(const std::vector<uint8_t>& model) {
  OgfFile f = ReadOgf(model.data(), model.size());
  for (const OgfProblem& p : f.problems) {
    if (p.kind == OgfProblemKind::kLayout) {
      return "model layout at offset " + std::to_string(p.offset) + ": " + p.text;
    }
  }
  if (!f.has_header || !f.has_description || !f.has_children) return "model is incomplete";
  for (const OgfChild& c : f.children) {
    if (!c.complete) return "model child " + std::to_string(c.chunk_id) + " is incomplete";
  }
  return {};
}

}  // namespace

RunCheck CheckRun(const MemoryLevel& files, int mode, FILE* out) {
  RunCheck rc;
  // The model's tables are large: on the heap, one per run.
  auto m = std::make_unique<LevelModel>();
  std::vector<uint8_t> model;
  RunRequest rq;
  rq.args = {std::to_string(mode), "fuzz.ogf"};
  rq.memory_level = &files;
  rq.memory_output = &model;
  rq.out = out;
  rq.key_wait = false;
  auto start = std::chrono::steady_clock::now();
  rc.status = Run(*m, rq);
  std::fflush(out);
  rc.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rc.model_size = model.size();
  bool convert = mode >= 0 && mode < 8;
  if (rc.status != 0 && rc.status != 1) {
    rc.problem = "status " + std::to_string(rc.status);
  } else if (rc.status == 0 && !files.level) {
    rc.problem = "status 0 without a level file";
  } else if (rc.status == 1 && files.level && files.geom) {
    // With every file there, nothing small enough to fuzz justifies a failed run.
    rc.problem = "status 1 although all level files are present";
  } else if (rc.status == 0 && convert) {
    rc.problem = ModelProblem(model);
  } else if (!convert && !model.empty()) {
    rc.problem = "a dump produced a model";
  }
  if (!rc.problem.empty()) rc.problem = "mode " + std::to_string(mode) + ": " + rc.problem;
  return rc;
}

}  // namespace morvane::fuzz
