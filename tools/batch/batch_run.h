#pragma once
// Running a batch: each level through its steps (steps.h), each step a program in its own
// process, up to `jobs` levels at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/level_scan.h"
#include "batch/model_counts.h"
#include "batch/steps.h"
#include "batch/trace_scan.h"

namespace morvane::batch {

enum class Outcome { kOk, kWarnings, kFailed };
const char* OutcomeName(Outcome o);  // "ok", "warnings", "failed"

// The files of one level in the output folder: OUT/NAME plus a suffix.
std::filesystem::path OutputOf(const std::filesystem::path& out_dir, const std::string& name,
                               const char* suffix);

struct LevelResult {
  LevelFolder level;
  Outcome outcome = Outcome::kFailed;
  bool finished = false;    // the level got to its end before the batch did
  bool up_to_date = false;  // not converted again: its outputs were made from the same inputs
  std::string failed_step;  // the program that failed, or "morvane-batch" when the level could
                            // not be started or its files not moved in
  int exit_status = -1;     // morvane's exit status; -1 when it did not exit
  int signal = 0;           // the signal that ended the failed step, 0 when none did
  std::string first_line;   // the first warning line, or for a failure the error
  size_t warning_count = 0;
  size_t objects_read = 0;             // as the trace lists them; 0 when it lists none
  std::vector<WarningGroup> warnings;  // the first kShownWarnings different lines
  ModelCounts counts;                  // of the new model; zeros when morvane failed
  double seconds = 0;                  // the level's wall time, all its steps
  bool new_log = false;                // NAME.log is this run's trace
  bool new_failed_log = false;         // NAME.failed.log is this run's trace
  std::vector<bool> made;              // per step: its file is this run's
};

struct BatchSettings {
  std::vector<std::string> programs;  // per step, absolute paths (those wanted)
  std::vector<bool> wanted;           // per step; the first is always
  std::vector<std::string> textures;  // folders passed on to the exporters, absolute
  int mode = 1;
  int jobs = 1;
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
  int interrupted_by = 0;  // the interrupt (SIGINT, SIGTERM, SIGHUP) that stopped the batch
};

// Where a level's new file waits until the level is done: beside the final one, in the batch's
// own folder there, under the same name (an exporter names what it makes after its input).
inline constexpr const char* kStagingPrefix = ".morvane-batch.tmp-";
std::filesystem::path StagedName(const std::filesystem::path& final_path);

// Runs every level whose `convert` entry is true (the others are left as given in `results`,
// which holds one per level). Within the caller's InterruptScope, an interrupt ends the running
// children, removes their temporary files, and returns with interrupted_by set (the caller ends
// by it once it has written what it must).
BatchRun RunBatch(const BatchSettings& settings, std::vector<LevelResult> results,
                  const std::vector<bool>& convert, const BatchEvents& events);

}  // namespace morvane::batch
