// morvane-batch: converts every level below a folder, in parallel, one morvane process each,
// and writes a table, a summary for scripts and a report page.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <system_error>

#include "app/version.h"
#include "batch/batch_run.h"
#include "batch/level_scan.h"
#include "batch/options.h"
#include "batch/output_plan.h"
#include "batch/paths.h"
#include "batch/progress.h"
#include "batch/summary.h"
#include "batch/text.h"
#include "batch/write_file.h"
#include "platform/dir_lock.h"
#include "platform/file_input.h"
#include "platform/process.h"
#include "platform/program.h"

namespace morvane::batch {
namespace {

namespace fs = std::filesystem;

void Say(const std::string& what) {
  std::fprintf(stderr, "morvane-batch: %s\n", Printable(what).c_str());
}

// A step's program: --morvane for the converter, else the one beside this program, else on PATH.
bool FindProgram(const BatchOptions& opts, size_t step, std::string& path) {
  const StepSpec& row = kSteps[step];
  std::string file = ProgramFileName(row.program);
  if (step == kConvertStep && !opts.morvane.empty()) {
    std::error_code ec;
    path = TextOf(fs::absolute(PathOf(opts.morvane), ec));
    if (!ec && IsRunnable(path)) return true;
    Say("--morvane '" + opts.morvane + "' is not a program that can be run");
    return false;
  }
  std::string beside = TextOf(PathOf(OwnProgramFolder()) / PathOf(file));
  path = IsRunnable(beside) ? beside : FindOnPath(file);
  if (!path.empty()) return true;
  std::string why = row.option ? row.option : "converting";
  Say(why + " needs " + file + ", which is neither beside morvane-batch (" + beside +
      ") nor on PATH");
  return false;
}

bool Configure(const BatchOptions& opts, BatchSettings& s) {
  s.mode = opts.mode;
  s.jobs = opts.jobs;
  s.wanted = opts.steps;
  s.programs.assign(kStepCount, "");
  bool found = true;
  for (size_t k = 0; k < kStepCount; ++k) {
    if (s.wanted[k]) found = FindProgram(opts, k, s.programs[k]) && found;
  }
  for (const std::string& dir : opts.textures) {
    std::error_code ec;
    s.textures.push_back(TextOf(fs::absolute(PathOf(dir), ec).lexically_normal()));
  }
  return found;
}

struct Places {
  fs::path levels, out, report, json;  // absolute; json empty for standard output
};

fs::path WithoutTrailingSlash(fs::path p) {
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

bool FindPlaces(const BatchOptions& opts, Places& at) {
  std::error_code ec;
  at.levels = WithoutTrailingSlash(fs::absolute(PathOf(opts.levels_dir), ec).lexically_normal());
  if (ec || !fs::is_directory(at.levels, ec)) {
    std::string why = ec ? ": " + ec.message() : "";
    Say("LEVELS_DIR '" + opts.levels_dir + "' is not a folder" + why);
    return false;
  }
  at.out = WithoutTrailingSlash(fs::absolute(PathOf(opts.out_dir), ec).lexically_normal());
  if (ec || (fs::exists(at.out, ec) && !fs::is_directory(at.out, ec))) {
    Say("cannot make OUT_DIR '" + opts.out_dir + "': it is not a folder");
    return false;
  }
  at.report = opts.report.empty() ? at.out / "report.html"
                                  : fs::absolute(PathOf(opts.report)).lexically_normal();
  if (opts.json != kStandardOutput) {
    at.json = opts.json.empty() ? at.out / "summary.json"
                                : fs::absolute(PathOf(opts.json)).lexically_normal();
  }
  return true;
}

// The batch's own files that lie in the output folder, which no level may write.
std::vector<ReservedFile> Reserved(const Places& at) {
  std::vector<ReservedFile> reserved{{kLockFile, "the batch's lock"}};
  auto inside = [&](const fs::path& p, const char* what) {
    if (p.empty()) return;
    fs::path rel = p.lexically_relative(at.out);
    if (!rel.empty() && *rel.begin() != "..") reserved.push_back({GenericTextOf(rel), what});
  };
  inside(at.report, "the report");
  inside(at.json, "the summary");
  return reserved;
}

// Every check that needs no file written: clashes, and outputs that are inputs.
bool CheckPlan(const LevelScan& scan, const Places& at, const std::vector<FileId>& inputs) {
  std::string problem = NameClash(scan.levels, Reserved(at));
  if (problem.empty()) problem = OutputIsInput(scan.levels, at.out, inputs, {at.json, at.report});
  if (problem.empty()) return true;
  Say(problem);
  return false;
}

// The output folder made and held for this batch alone; the leftovers of dead ones removed.
bool TakeOutputFolder(const BatchOptions& opts, const Places& at, DirLock& lock) {
  std::error_code ec;
  fs::create_directories(at.out, ec);
  if (ec || !fs::is_directory(at.out)) {
    Say("cannot make OUT_DIR '" + opts.out_dir +
        "': " + (ec ? ec.message() : std::string("not a folder")));
    return false;
  }
  int64_t holder = 0;
  std::string error;
  switch (LockFolder(TextOf(at.out), kLockFile, lock, holder, error)) {
    case LockResult::kLocked:
      RemoveLeftovers(at.out);
      return true;
    case LockResult::kHeld:
      Say("'" + opts.out_dir + "' is in use by process " + std::to_string(holder));
      return false;
    case LockResult::kFailed:
      Say(error);
      return false;
  }
  return false;
}

// The progress line drawn over itself with "\r" and blanks only, cut to the console's width so
// that it never wraps.
void ShowProgress(const BatchProgress& p) {
  std::string line = ProgressLine(p);
  size_t width = static_cast<size_t>(ErrorConsoleColumns());
  size_t room = width > 1 ? width - 1 : 79;
  if (line.size() > room) line.resize(room);
  line.resize(room, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
}

void ClearProgress() {
  size_t width = static_cast<size_t>(ErrorConsoleColumns());
  std::fprintf(stderr, "\r%s\r", std::string(width > 1 ? width - 1 : 79, ' ').c_str());
}

BatchEvents Events(bool quiet, bool console) {
  BatchEvents events;
  if (quiet) return events;
  if (console) {
    events.tick = ShowProgress;
    events.tick_ms = 250;
    events.level_done = [](const LevelResult&, const BatchProgress& p) { ShowProgress(p); };
  } else {
    events.level_done = [](const LevelResult& r, const BatchProgress& p) {
      std::fprintf(stderr, "%s\n", LevelLine(r, p).c_str());
      std::fflush(stderr);
    };
  }
  return events;
}

// The results to start from: the levels that --update finds up to date, and fresh ones.
std::vector<LevelResult> Starting(const BatchOptions& opts, const Places& at,
                                  const BatchSettings& s, const std::vector<LevelFolder>& levels,
                                  std::vector<bool>& convert) {
  std::map<std::string, LevelResult> kept;
  std::error_code ec;
  // Only a file: a device such as /dev/stdout would wait for input, or be read up by the wrong one.
  if (opts.update && fs::is_regular_file(at.json, ec)) {
    FileBytes earlier;
    if (ReadWholeFile(TextOf(at.json), earlier)) {
      std::string text(reinterpret_cast<const char*>(earlier.data), earlier.size);
      kept = UpToDate(text, MadeWith(MORVANE_VERSION, s), levels, s);
    }
  }
  std::vector<LevelResult> results(levels.size());
  convert.assign(levels.size(), true);
  for (size_t i = 0; i < levels.size(); ++i) {
    auto it = kept.find(levels[i].name);
    if (it != kept.end()) {
      results[i] = std::move(it->second);
      convert[i] = false;
    }
    results[i].level = levels[i];
  }
  return results;
}

// The summary and the report; false when either cannot be written.
bool WriteRecords(const BatchReport& report, const Places& at, const std::vector<FileId>& inputs) {
  bool ok = true;
  std::string error;
  std::string json = SummaryJson(report);
  if (at.json.empty()) {
    ok = std::fwrite(json.data(), 1, json.size(), stdout) == json.size();
  } else if (!WriteAtomically(at.json, json, error, inputs)) {
    Say(error);
    ok = false;
  }
  if (!WriteAtomically(at.report, ReportHtml(report, at.report.parent_path()), error, inputs)) {
    Say(error);
    ok = false;
  }
  return ok;
}

// A file's name as the user gave it, or as OUT_DIR was given with the default name in it.
std::string AsGiven(const std::string& given, const std::string& out_dir, const char* name) {
  return given.empty() ? TextOf(PathOf(out_dir) / name) : given;
}

std::string NowUtc() {
  auto now = std::chrono::system_clock::now();
  return UtcText(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

int Main(const std::vector<std::string>& args) {
  std::string started = NowUtc();
  BatchOptions opts;
  int early = ParseOptions(args, opts, stdout, stderr);
  if (early >= 0) return early;
  BatchSettings s;
  Places at;
  if (!Configure(opts, s) || !FindPlaces(opts, at)) return 1;
  s.out_dir = at.out;

  LevelScan scan = FindLevels(at.levels, at.out);
  for (const std::string& problem : scan.problems) Say(problem);
  if (scan.levels.empty()) {
    Say("no level found under '" + opts.levels_dir + "'");
    return 1;
  }
  std::vector<FileId> inputs = InputIds(scan.levels);
  DirLock lock;
  if (!CheckPlan(scan, at, inputs) || !TakeOutputFolder(opts, at, lock)) return 1;

  // From here on an interrupt only ends the levels: the summary and the report are still written.
  InterruptScope interrupts;
  std::vector<bool> convert;
  std::vector<LevelResult> start = Starting(opts, at, s, scan.levels, convert);
  bool console = !opts.quiet && ErrorConsoleColumns() > 0;
  BatchRun run = RunBatch(s, std::move(start), convert, Events(opts.quiet, console));
  if (console) ClearProgress();

  std::vector<std::string> command{"morvane-batch"};
  command.insert(command.end(), args.begin(), args.end());
  BatchReport report{MORVANE_VERSION,         started, command, &s, at.levels, at.out,
                     run.interrupted_by != 0, &run};
  int status = WriteRecords(report, at, inputs) ? BatchStatus(Sum(run.results)) : 1;
  if (int interrupt = PendingInterrupt(); interrupt != 0) {
    Say("interrupted after " + std::to_string(run.finished) + " levels; the summary and the " +
        "report hold those");
    EndByInterrupt(interrupt);
  }
  if (!opts.quiet && !at.json.empty()) {
    PrintTable(stdout, run.results, run.seconds);
    Say("report " + AsGiven(opts.report, opts.out_dir, "report.html") + ", summary " +
        AsGiven(opts.json, opts.out_dir, "summary.json"));
  }
  std::string reason;
  if (!FinishStandardOutput(reason)) {
    Say("cannot write to standard output: " + reason);
    return 1;
  }
  return status;
}

}  // namespace
}  // namespace morvane::batch

int main(int argc, char** argv) {
  morvane::ProgramScope scope;
  try {
    return morvane::batch::Main(morvane::ProgramArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    std::fputs("morvane-batch: out of memory\n", stderr);
    return 1;
  }
}
