#pragma once
// morvane-batch's command line.
#include <cstdio>
#include <string>
#include <vector>

namespace morvane::batch {

// "-": the summary goes to standard output (and the table, which would spoil it, is not shown).
inline constexpr const char* kStandardOutput = "-";

struct BatchOptions {
  std::string levels_dir, out_dir;
  int mode = 1;
  int jobs = 0;                       // 0: one per core
  std::vector<bool> steps;            // per step (steps.h): asked for; the first always is
  std::vector<std::string> textures;  // --textures, in the order given
  std::string morvane;                // --morvane; empty: beside the batch, then on PATH
  bool update = false;
  std::string report;  // empty: OUT_DIR/report.html
  std::string json;    // empty: OUT_DIR/summary.json
  bool quiet = false;
};

// The one line that follows every argument error.
inline constexpr const char* kUsageHint =
    "usage: morvane-batch [options] LEVELS_DIR OUT_DIR (morvane-batch --help for more)";

// Fills opts from the arguments after the program's name; returns -1 to go on, or the status
// to end with at once: 0 after --help or --version (printed to out), 1 for a wrong argument
// (the reason and the usage hint printed to err).
int ParseOptions(const std::vector<std::string>& args, BatchOptions& opts, std::FILE* out,
                 std::FILE* err);

}  // namespace morvane::batch
