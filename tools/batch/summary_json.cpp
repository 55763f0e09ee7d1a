#include <cmath>
#include <nlohmann/json.hpp>

#include "batch/child_process.h"
#include "batch/progress.h"
#include "batch/summary.h"
#include "batch/text.h"

namespace morvane::batch {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Milliseconds are plenty; fewer digits keep the file readable.
double Rounded(double seconds) {
  return std::round(seconds * 1000) / 1000;
}

Json FileOrNull(bool made, const fs::path& file, const fs::path& out_dir) {
  if (!made) return nullptr;
  return ValidUtf8(file.lexically_relative(out_dir).generic_string());
}

}  // namespace

std::string SummaryJson(const BatchReport& rp) {
  const BatchRun& run = *rp.run;
  Totals t = Sum(run.results);
  Json j;
  j["tool"] = "morvane-batch";
  j["version"] = rp.version;
  j["mode"] = rp.mode;
  j["jobs"] = rp.jobs;
  j["glb"] = rp.glb;
  j["preview"] = rp.preview;
  j["levels_dir"] = ValidUtf8(rp.levels_dir.string());
  j["out_dir"] = ValidUtf8(rp.out_dir.string());
  j["status"] = BatchStatus(t);
  j["seconds"] = Rounded(run.seconds);
  j["totals"] = {{"levels", t.levels},      {"ok", t.ok},
                 {"warnings", t.warnings},  {"failed", t.failed},
                 {"children", t.children},  {"vertices", t.vertices},
                 {"triangles", t.triangles}};
  Json levels = Json::array();
  for (const LevelResult& r : run.results) {
    LevelOutputs out = OutputsOf(rp.out_dir, r.level.name);
    Json l;
    l["name"] = ValidUtf8(r.level.name);
    l["folder"] = ValidUtf8(r.level.dir.string());
    l["status"] = OutcomeName(r.outcome);
    l["exit_status"] = r.exit_status >= 0 ? Json(r.exit_status) : Json(nullptr);
    l["failed_step"] = r.failed_step.empty() ? Json(nullptr) : Json(r.failed_step);
    l["signal"] = r.signal ? Json(SignalName(r.signal)) : Json(nullptr);
    bool counted = r.counts.readable;
    l["children"] = counted ? Json(r.counts.children) : Json(nullptr);
    l["vertices"] = counted ? Json(r.counts.vertices) : Json(nullptr);
    l["triangles"] = counted ? Json(r.counts.triangles) : Json(nullptr);
    l["seconds"] = Rounded(r.seconds);
    l["input_bytes"] = r.level.input_bytes;
    l["ogf_bytes"] = counted ? Json(r.counts.file_bytes) : Json(nullptr);
    l["first_problem"] = r.first_line.empty() ? Json(nullptr) : Json(ValidUtf8(r.first_line));
    l["warning_count"] = r.warning_count;
    Json w = Json::array();
    for (const std::string& line : r.warnings) w.push_back(ValidUtf8(line));
    l["warnings"] = std::move(w);
    l["files"] = {{"ogf", FileOrNull(counted, out.ogf, rp.out_dir)},
                  {"log", FileOrNull(r.new_log, out.log, rp.out_dir)},
                  {"failed_log", FileOrNull(r.new_failed_log, out.failed_log, rp.out_dir)},
                  {"glb", FileOrNull(r.new_glb, out.glb, rp.out_dir)},
                  {"png", FileOrNull(r.new_png, out.png, rp.out_dir)}};
    levels.push_back(std::move(l));
  }
  j["levels"] = std::move(levels);
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace morvane::batch
