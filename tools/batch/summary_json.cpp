/*
 * Writes a finished batch as JSON and reads an earlier one back to find the levels that need no
 * new run. Both directions share MadeWithJson and InputsJson, so a level is recognised by
 * rebuilding the same JSON from the present settings and input stamps and comparing it with what
 * was recorded. Writing goes from SummaryJson through LevelJson for each finished level; reading
 * goes from UpToDate through Recorded. A key renamed on one side has to be renamed on the other,
 * or earlier levels stop matching or lose recorded values.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "batch/paths.h"
#include "batch/progress.h"
#include "batch/summary.h"
#include "batch/text.h"
#include "platform/process.h"

namespace morvane::batch {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Milliseconds are plenty; fewer digits keep the file readable.
double Rounded(double seconds) {
  // Scales to milliseconds, rounds to the nearest whole one and scales back: 1.23456 becomes 1235
  // and then 1.235.
  return std::round(seconds * 1000) / 1000;
}

std::string Relative(const fs::path& file, const fs::path& out_dir) {
  // Works on the path text alone, so the file need not exist: /a/out/x.ogf against /a/out gives
  // x.ogf.
  return ValidUtf8(GenericTextOf(file.lexically_relative(out_dir)));
}

Json FileOrNull(bool made, const fs::path& file, const fs::path& out_dir) {
  if (!made) return nullptr;
  return Relative(file, out_dir);
}

// The settings that decide whether an earlier output still stands. The number of jobs is left out,
// so changing it makes no level stale, while a changed version, mode, set of wanted outputs or
// texture folder does. The order of the texture folders counts too, because arrays compare element
// by element.
Json MadeWithJson(const std::string& version, const BatchSettings& s) {
  Json outputs = Json::array();
  for (size_t k = 0; k < kStepCount; ++k) {
    if (s.wanted[k]) outputs.push_back(kSteps[k].key);
  }
  Json textures = Json::array();
  for (const std::string& t : s.textures) textures.push_back(ValidUtf8(t));
  return {{"version", version}, {"mode", s.mode}, {"outputs", outputs}, {"textures", textures}};
}

// UpToDate compares this array as a whole, so an added, removed or reordered input, or a different
// size or modification stamp, makes the level stale.
Json InputsJson(const LevelFolder& lf) {
  Json inputs = Json::array();
  for (const InputStamp& st : lf.stamps) {
    inputs.push_back(
        {{"file", ValidUtf8(st.file)}, {"bytes", st.bytes}, {"modified", st.modified}});
  }
  return inputs;
}

Json LevelJson(const LevelResult& r, const BatchReport& rp, const Json& made_with) {
  const fs::path& out_dir = rp.out_dir;
  Json l;
  l["name"] = ValidUtf8(r.level.name);
  l["folder"] = ValidUtf8(TextOf(r.level.dir));
  l["status"] = OutcomeName(r.outcome);
  l["up_to_date"] = r.up_to_date;
  // Null stands for "no such value" here and below: a negative exit status, an empty failed step,
  // signal 0 or zero objects read. Recorded skips nulls and leaves the field at its default.
  l["exit_status"] = r.exit_status >= 0 ? Json(r.exit_status) : Json(nullptr);
  l["failed_step"] = r.failed_step.empty() ? Json(nullptr) : Json(r.failed_step);
  l["signal"] = r.signal ? Json(SignalName(r.signal)) : Json(nullptr);
  // The counts and the output's size are written together or not at all, so an unreadable output
  // shows nulls and not zeros that look measured.
  bool counted = r.counts.readable;
  l["objects_read"] = r.objects_read > 0 ? Json(r.objects_read) : Json(nullptr);
  l["children"] = counted ? Json(r.counts.children) : Json(nullptr);
  l["vertices"] = counted ? Json(r.counts.vertices) : Json(nullptr);
  l["triangles"] = counted ? Json(r.counts.triangles) : Json(nullptr);
  l["seconds"] = Rounded(r.seconds);
  l["input_bytes"] = r.level.input_bytes;
  l["ogf_bytes"] = counted ? Json(r.counts.file_bytes) : Json(nullptr);
  l["first_problem"] = r.first_line.empty() ? Json(nullptr) : Json(ValidUtf8(r.first_line));
  l["warning_count"] = r.warning_count;
  Json w = Json::array();
  for (const WarningGroup& g : r.warnings) {
    w.push_back({{"line", ValidUtf8(g.line)}, {"count", g.count}});
  }
  l["warnings"] = std::move(w);
  Json files;
  for (size_t k = 0; k < kStepCount; ++k) {
    // The bounds check lets a result whose made list is shorter than the step table report its
    // remaining files as null.
    bool made = k < r.made.size() && r.made[k];
    files[kSteps[k].key] =
        FileOrNull(made, OutputOf(out_dir, r.level.name, kSteps[k].suffix), out_dir);
  }
  files["log"] = FileOrNull(r.new_log, OutputOf(out_dir, r.level.name, kLogSuffix), out_dir);
  files["failed_log"] =
      FileOrNull(r.new_failed_log, OutputOf(out_dir, r.level.name, kFailedLogSuffix), out_dir);
  l["files"] = std::move(files);
  l["inputs"] = InputsJson(r.level);
  // Repeated in every level because UpToDate judges each level by its own entry and does not look
  // at the summary's top-level settings.
  l["made_with"] = made_with;
  return l;
}

}  // namespace

std::string MadeWith(const std::string& version, const BatchSettings& s) {
  // This compact text is what UpToDate compares with the dump of a recorded made_with. Ordered
  // JSON keeps insertion order, so reordering the keys in MadeWithJson would make every earlier
  // level stale.
  return MadeWithJson(version, s).dump();
}

std::string SummaryJson(const BatchReport& rp) {
  const BatchRun& run = *rp.run;
  const BatchSettings& s = *rp.settings;
  // Totals, status and the level list all come from this filtered copy, so they agree with each
  // other when an interrupted run left some levels unfinished.
  std::vector<LevelResult> finished;
  for (const LevelResult& r : run.results) {
    if (r.finished) finished.push_back(r);
  }
  Totals t = Sum(finished);
  Json made_with = MadeWithJson(rp.version, s);
  Json j;
  j["tool"] = "morvane-batch";
  j["version"] = rp.version;
  j["started"] = rp.started;
  Json command = Json::array();
  for (const std::string& a : rp.command_line) command.push_back(ValidUtf8(a));
  j["command_line"] = std::move(command);
  j["mode"] = s.mode;
  j["jobs"] = s.jobs;
  // Starts at 1 because the first step has no option (nullptr). Adding 2 skips the dashes, so
  // "--glb" becomes the key "glb".
  for (size_t k = 1; k < kStepCount; ++k) j[kSteps[k].option + 2] = bool(s.wanted[k]);
  j["textures"] = made_with["textures"];
  j["levels_dir"] = ValidUtf8(TextOf(rp.levels_dir));
  j["out_dir"] = ValidUtf8(TextOf(rp.out_dir));
  j["interrupted"] = rp.interrupted;
  j["status"] = BatchStatus(t);
  j["seconds"] = Rounded(run.seconds);
  j["totals"] = {{"levels", t.levels},         {"ok", t.ok},
                 {"warnings", t.warnings},     {"failed", t.failed},
                 {"up_to_date", t.up_to_date}, {"children", t.children},
                 {"vertices", t.vertices},     {"triangles", t.triangles}};
  Json levels = Json::array();
  for (const LevelResult& r : finished) levels.push_back(LevelJson(r, rp, made_with));
  j["levels"] = std::move(levels);
  // The replace handler turns invalid UTF-8 in strings that did not pass through ValidUtf8 into
  // U+FFFD; the default handler would throw.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

// The member, or null when the object has none (the file is another run's, and may be anything).
const Json& At(const Json& object, const char* key) {
  // Static because a reference to it is returned. A reference to a found member lives only as long
  // as the object it came from.
  static const Json kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// A level of the earlier summary as the result it recorded; false when the entry is not whole.
bool Recorded(const Json& l, const LevelFolder& lf, const fs::path& out_dir, LevelResult& r) {
  // Fills r as it goes, so r is of use only when true is returned. A missing or mistyped optional
  // field keeps its default; a status other than ok or warnings, a files member that is no object,
  // or a missing log rejects the entry.
  r.level = lf;
  std::string status = At(l, "status").is_string() ? At(l, "status").get<std::string>() : "";
  if (status == "ok") {
    r.outcome = Outcome::kOk;
  } else if (status == "warnings") {
    r.outcome = Outcome::kWarnings;
  } else {
    return false;
  }
  r.finished = true;
  r.up_to_date = true;
  if (At(l, "exit_status").is_number_integer()) r.exit_status = At(l, "exit_status").get<int>();
  if (At(l, "first_problem").is_string()) r.first_line = At(l, "first_problem").get<std::string>();
  if (At(l, "warning_count").is_number_unsigned()) {
    r.warning_count = At(l, "warning_count").get<size_t>();
  }
  if (At(l, "warnings").is_array()) {
    for (const Json& g : At(l, "warnings")) {
      if (g.is_object() && At(g, "line").is_string() && At(g, "count").is_number_unsigned()) {
        r.warnings.push_back({At(g, "line").get<std::string>(), At(g, "count").get<size_t>()});
      }
    }
  }
  // All four numbers must be there before readable is set, since LevelJson writes them as one
  // group.
  if (At(l, "children").is_number_unsigned() && At(l, "vertices").is_number_unsigned() &&
      At(l, "triangles").is_number_unsigned() && At(l, "ogf_bytes").is_number_unsigned()) {
    r.counts.readable = true;
    r.counts.children = At(l, "children").get<uint32_t>();
    r.counts.vertices = At(l, "vertices").get<uint64_t>();
    r.counts.triangles = At(l, "triangles").get<uint64_t>();
    r.counts.file_bytes = At(l, "ogf_bytes").get<uint64_t>();
  }
  if (At(l, "seconds").is_number()) r.seconds = At(l, "seconds").get<double>();
  if (At(l, "objects_read").is_number_unsigned()) {
    r.objects_read = At(l, "objects_read").get<size_t>();
  }
  const Json& files = At(l, "files");
  if (!files.is_object()) return false;
  // An output counts when the summary recorded it and the file is still there. The path is rebuilt
  // from the level's name, not taken from the summary, and the error_code overload turns a file
  // system error into false instead of an exception.
  auto present = [&](const char* key, const char* suffix) {
    std::error_code ec;
    return At(files, key).is_string() &&
           fs::is_regular_file(OutputOf(out_dir, lf.name, suffix), ec);
  };
  r.made.assign(kStepCount, false);
  for (size_t k = 0; k < kStepCount; ++k) r.made[k] = present(kSteps[k].key, kSteps[k].suffix);
  r.new_log = present("log", kLogSuffix);
  return r.new_log;
}

}  // namespace

std::map<std::string, LevelResult> UpToDate(const std::string& summary_text,
                                            const std::string& made_with,
                                            const std::vector<LevelFolder>& levels,
                                            const BatchSettings& s) {
  std::map<std::string, LevelResult> kept;
  // With exceptions off, broken or empty text gives a discarded value, which is no object, so
  // nothing is kept and no level is skipped.
  Json j = Json::parse(summary_text, nullptr, false);
  if (!j.is_object() || !At(j, "levels").is_array()) return kept;
  // The pointers refer into j, which must stay unchanged while they are used. If a name occurs
  // twice, the later entry wins.
  std::map<std::string, const Json*> earlier;
  for (const Json& l : At(j, "levels")) {
    if (l.is_object() && At(l, "name").is_string()) earlier[At(l, "name").get<std::string>()] = &l;
  }
  for (const LevelFolder& lf : levels) {
    auto it = earlier.find(lf.name);
    if (it == earlier.end()) continue;
    const Json& l = *it->second;
    if (At(l, "made_with").dump() != made_with || At(l, "inputs") != InputsJson(lf)) continue;
    LevelResult r;
    if (!Recorded(l, lf, s.out_dir, r)) continue;
    bool whole = true;
    // A step that is not wanted cannot spoil the level. With ogf and png wanted, a deleted png
    // makes whole false, and the level is left out of the result.
    for (size_t k = 0; k < kStepCount; ++k) whole = whole && (!s.wanted[k] || r.made[k]);
    if (whole) kept.emplace(lf.name, std::move(r));
  }
  return kept;
}

}  // namespace morvane::batch
