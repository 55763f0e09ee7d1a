#pragma once
// The run as a whole: arguments, the three level files, conversion, the model file, the status.
// The command line and the fuzzer and tests share it; only where the bytes come from differs.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/level_model.h"
#include "model/options.h"

namespace morvane {

// The level files held in memory; an absent file is one that cannot be opened.
struct MemoryLevel {
  std::optional<std::vector<uint8_t>> level;
  std::optional<std::vector<uint8_t>> geom;
  std::optional<std::vector<uint8_t>> cform;
};

struct RunRequest {
  std::vector<std::string> args;  // the arguments after the program name
  // Files come from memory when set; otherwise by their fixed names from the current folder.
  const MemoryLevel* memory_level = nullptr;
  // The model file goes here when set, instead of to the destination file.
  std::vector<uint8_t>* memory_output = nullptr;
  FILE* out = stdout;
  FILE* err = stderr;  // what is wrong with the arguments, when they are not the program's own
  bool key_wait = true;
};

// The mode's flags: the number as atoi reads it, of which only the low byte counts.
Options ModeOptions(const std::string& mode);

// Runs the program over the model and returns the exit status: 0 for a clean run, 2 for a run
// that completed with warnings, 1 when it could not complete.
int Run(LevelModel& m, const RunRequest& request);

}  // namespace morvane
