#include "batch/options.h"

#include <sched.h>

#include <CLI/CLI.hpp>
#include <thread>

#include "app/version.h"

namespace morvane::batch {

int CoreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

int ParseOptions(int argc, char** argv, BatchOptions& opts, std::FILE* out, std::FILE* err) {
  CLI::App app(
      "Converts every level found at or below LEVELS_DIR (each folder holding a file named "
      "`level`) as `morvane MODE` does in that folder: the model goes to "
      "OUT_DIR/<relative path>.ogf and the trace to OUT_DIR/<relative path>.log. Exit status: 0 "
      "every level clean, 2 some with warnings and none failed, 1 a level failed or an argument "
      "was wrong.",
      "morvane-batch");
  app.set_version_flag("--version", std::string("morvane-batch ") + MORVANE_VERSION);
  app.add_option("LEVELS_DIR", opts.levels_dir, "folder searched for levels")->required();
  app.add_option("OUT_DIR", opts.out_dir, "folder for the outputs (created when missing)")
      ->required();
  app.add_option("-m,--mode", opts.mode, "conversion mode, 0 to 7, as morvane's (default 1)")
      ->check(CLI::Range(0, 7));
  app.add_option("-j,--jobs", opts.jobs, "levels converted at once (default: the number of cores)")
      ->check(CLI::PositiveNumber);
  app.add_flag("--glb", opts.glb, "also OUT.glb, as ogf2gltf writes it");
  app.add_flag("--preview", opts.preview, "also OUT.png, a picture by ogf2png");
  app.add_option("--report", opts.report, "the report page (default OUT_DIR/report.html)");
  app.add_option("--json", opts.json, "the summary for scripts (default OUT_DIR/summary.json)");
  app.add_flag("-q,--quiet", opts.quiet, "no progress and no table");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "morvane-batch %s\n", MORVANE_VERSION);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(err, "morvane-batch: %s\nRun with --help for the options.\n", e.what());
    return 1;
  }
  if (opts.report.empty() && app.count("--report") > 0) {
    std::fprintf(err, "morvane-batch: --report needs a file name\n");
    return 1;
  }
  if (opts.json.empty() && app.count("--json") > 0) {
    std::fprintf(err, "morvane-batch: --json needs a file name\n");
    return 1;
  }
  if (opts.jobs == 0) opts.jobs = CoreCount();
  return -1;
}

}  // namespace morvane::batch
