// morvane-batch: converts every level below a folder, in parallel, one morvane process each,
// and writes a table, a summary for scripts and a report page.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "app/version.h"
#include "batch/batch_run.h"
#include "batch/level_scan.h"
#include "batch/options.h"
#include "batch/progress.h"
#include "batch/summary.h"
#include "batch/text.h"
#include "batch/write_file.h"

namespace morvane::batch {
namespace {

namespace fs = std::filesystem;

// The folder of this executable: the other programs are looked for beside it, in the build
// tree (build/<preset>/bin) as once installed.
fs::path OwnFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path();
}

bool FindTool(const fs::path& folder, const char* name, const char* why, std::string& path) {
  fs::path p = folder / name;
  if (access(p.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "morvane-batch: %s needs %s, which is not beside morvane-batch (%s)\n",
                 why, name, p.c_str());
    return false;
  }
  path = p.string();
  return true;
}

size_t TerminalWidth() {
  winsize ws{};
  if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// The progress line cut to the terminal's width, so that it never wraps.
void ShowProgress(const BatchProgress& p) {
  std::string line = ProgressLine(p);
  size_t width = TerminalWidth();
  if (width > 1 && line.size() > width - 1) line.resize(width - 1);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
}

int Main(int argc, char** argv) {
  BatchOptions opts;
  int early = ParseOptions(argc, argv, opts, stdout, stderr);
  if (early >= 0) return early;

  fs::path own = OwnFolder();
  BatchSettings s;
  bool tools = FindTool(own, "morvane", "converting", s.morvane);
  if (opts.glb) tools = FindTool(own, "ogf2gltf", "--glb", s.ogf2gltf) && tools;
  if (opts.preview) tools = FindTool(own, "ogf2png", "--preview", s.ogf2png) && tools;
  if (!tools) return 1;

  std::error_code ec;
  fs::path levels_dir = fs::absolute(opts.levels_dir, ec).lexically_normal();
  if (ec || !fs::is_directory(levels_dir, ec)) {
    std::fprintf(stderr, "morvane-batch: LEVELS_DIR '%s' is not a folder\n",
                 Printable(opts.levels_dir).c_str());
    return 1;
  }
  fs::path out_dir = fs::absolute(opts.out_dir, ec).lexically_normal();
  if (!ec) fs::create_directories(out_dir, ec);
  if (ec || !fs::is_directory(out_dir)) {
    std::fprintf(stderr, "morvane-batch: cannot make OUT_DIR '%s': %s\n",
                 Printable(opts.out_dir).c_str(), ec ? ec.message().c_str() : "not a folder");
    return 1;
  }
  if (out_dir.filename().empty()) out_dir = out_dir.parent_path();

  LevelScan scan = FindLevels(levels_dir, out_dir);
  for (const std::string& problem : scan.problems) {
    std::fprintf(stderr, "morvane-batch: %s\n", Printable(problem).c_str());
  }
  std::set<std::string> names;
  for (const LevelFolder& lf : scan.levels) {
    if (!names.insert(lf.name).second) {
      std::fprintf(stderr,
                   "morvane-batch: two levels would share the outputs '%s' (LEVELS_DIR holds a "
                   "level and a folder of its own name); give the folder above it instead\n",
                   Printable(lf.name).c_str());
      return 1;
    }
  }
  if (scan.levels.empty()) {
    std::fprintf(stderr, "morvane-batch: no level (a file named 'level') below '%s'\n",
                 Printable(levels_dir.string()).c_str());
  }

  s.mode = opts.mode;
  s.jobs = opts.jobs;
  s.glb = opts.glb;
  s.preview = opts.preview;
  s.out_dir = out_dir;
  bool terminal = !opts.quiet && isatty(2);
  BatchEvents events;
  if (terminal) {
    events.tick = ShowProgress;
    events.tick_ms = 250;
    events.level_done = [](const LevelResult&, const BatchProgress& p) { ShowProgress(p); };
  } else if (!opts.quiet) {
    events.level_done = [](const LevelResult& r, const BatchProgress& p) {
      std::fprintf(stderr, "%s\n", LevelLine(r, p).c_str());
      std::fflush(stderr);
    };
  }
  BatchRun run = RunBatch(s, scan.levels, events);
  if (terminal) std::fputs("\r\033[K", stderr);
  if (run.interrupted_by != 0) {
    std::fprintf(stderr, "morvane-batch: interrupted after %zu levels; no report written\n",
                 run.finished);
    std::fflush(stderr);
    signal(run.interrupted_by, SIG_DFL);
    raise(run.interrupted_by);
    return 1;
  }

  BatchReport report{MORVANE_VERSION, s.mode, s.jobs, s.glb, s.preview, levels_dir, out_dir, &run};
  fs::path report_path =
      opts.report.empty() ? out_dir / "report.html" : fs::absolute(opts.report).lexically_normal();
  fs::path json_path =
      opts.json.empty() ? out_dir / "summary.json" : fs::absolute(opts.json).lexically_normal();
  int status = BatchStatus(Sum(run.results));
  std::string error;
  if (!WriteAtomically(json_path, SummaryJson(report), error)) {
    std::fprintf(stderr, "morvane-batch: %s\n", Printable(error).c_str());
    status = 1;
  }
  if (!WriteAtomically(report_path, ReportHtml(report, report_path.parent_path()), error)) {
    std::fprintf(stderr, "morvane-batch: %s\n", Printable(error).c_str());
    status = 1;
  }
  if (!opts.quiet) {
    PrintTable(stdout, run.results, run.seconds);
    std::fflush(stdout);
    std::fprintf(stderr, "morvane-batch: report %s, summary %s\n",
                 Printable(report_path.string()).c_str(), Printable(json_path.string()).c_str());
  }
  return status;
}

}  // namespace
}  // namespace morvane::batch

int main(int argc, char** argv) {
  return morvane::batch::Main(argc, argv);
}
