#pragma once
// Running a batch: each level converted by the morvane program in its own process, up to
// `jobs` levels at once, then optionally exported (ogf2gltf) and pictured (ogf2png).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/level_scan.h"
#include "batch/model_counts.h"

namespace morvane::batch {

enum class Outcome { kOk, kWarnings, kFailed };
const char* OutcomeName(Outcome o);  // "ok", "warnings", "failed"

// The files of one level in the output folder.
struct LevelOutputs {
  std::filesystem::path ogf, log, failed_log, glb, png;
};
LevelOutputs OutputsOf(const std::filesystem::path& out_dir, const std::string& name);

struct LevelResult {
  LevelFolder level;
  Outcome outcome = Outcome::kFailed;
  std::string failed_step;  // the program that failed ("morvane", "ogf2gltf", "ogf2png"), or
                            // "morvane-batch" when the level could not be started
  int exit_status = -1;     // morvane's exit status; -1 when it did not exit
  int signal = 0;           // the signal that ended the failed step, 0 when none did
  std::string first_line;   // the first warning line, or for a failure the error
  size_t warning_count = 0;
  std::vector<std::string> warnings;  // the first kShownWarnings lines of the trace
  ModelCounts counts;                 // of the new model; zeros when morvane failed
  double seconds = 0;                 // the level's wall time, all its steps
  bool new_log = false;               // NAME.log is this run's trace
  bool new_failed_log = false;        // NAME.failed.log is this run's trace
  bool new_glb = false, new_png = false;
};

struct BatchSettings {
  std::string morvane, ogf2gltf, ogf2png;  // absolute paths
  int mode = 1;
  int jobs = 1;
  bool glb = false;
  bool preview = false;
  std::filesystem::path out_dir;  // absolute
};

struct BatchProgress {
  size_t total = 0, done = 0, running = 0, warnings = 0, failed = 0;
  double elapsed = 0;  // seconds since the batch started
};

struct BatchEvents {
  // After each level; results are in the batch's level order, this one complete.
  std::function<void(const LevelResult&, const BatchProgress&)> level_done;
  // Every tick_ms while levels run (0: never).
  std::function<void(const BatchProgress&)> tick;
  int tick_ms = 0;
};

struct BatchRun {
  std::vector<LevelResult> results;  // one per level, in the order given
  double seconds = 0;
  size_t finished = 0;     // levels that ended, well or not, before the batch did
  int interrupted_by = 0;  // the signal (SIGINT, SIGTERM, SIGHUP) that stopped the batch
};

// Runs every level; an interrupting signal ends the running children, removes the temporary
// files, and returns with interrupted_by set (the caller re-raises it).
BatchRun RunBatch(const BatchSettings& settings, const std::vector<LevelFolder>& levels,
                  const BatchEvents& events);

}  // namespace morvane::batch
