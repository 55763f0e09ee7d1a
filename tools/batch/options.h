#pragma once
// morvane-batch's command line.
#include <cstdio>
#include <string>

namespace morvane::batch {

struct BatchOptions {
  std::string levels_dir, out_dir;
  int mode = 1;
  int jobs = 0;  // 0: one per core
  bool glb = false;
  bool preview = false;
  std::string report;  // empty: OUT_DIR/report.html
  std::string json;    // empty: OUT_DIR/summary.json
  bool quiet = false;
};

// Fills opts; returns -1 to go on, or the status to end with at once: 0 after --help or
// --version (printed to out), 1 for a wrong argument (the reason printed to err).
int ParseOptions(int argc, char** argv, BatchOptions& opts, std::FILE* out, std::FILE* err);

// The cores this process may run on.
int CoreCount();

}  // namespace morvane::batch
