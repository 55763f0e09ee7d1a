#pragma once
// One run of the program over in-memory level files, and what must hold after it: the status is
// 0 or 2 for a run that completed (2 exactly when a line of its trace is a warning) and 1 only
// when a needed file is missing; a model written in a conversion mode is a complete model file
// that the reader walks without a layout problem; a real destination folder holds that model and
// nothing else.
#include <string>

#include "app/driver.h"

namespace morvane::fuzz {

inline constexpr int kDumpMode = 8;
inline constexpr int kAllModes[9] = {8, 0, 1, 2, 3, 4, 5, 6, 7};

// Where a conversion writes its model: into memory, or as a real file in a temporary folder, so
// that creating, writing, renaming and cleaning up run under the sanitizers too.
enum class Output { kMemory, kFile };

struct RunCheck {
  int status = -1;
  size_t model_size = 0;
  double seconds = 0;
  std::string problem;  // empty when everything held
};

// Runs `mode` with a fresh level model.
RunCheck CheckRun(const MemoryLevel& files, int mode, Output output = Output::kMemory);

}  // namespace morvane::fuzz
