#pragma once
// One run of the program over in-memory level files, and what must hold after it: the status is
// 0 or 1, 1 only when a needed file is missing, and a model written in a conversion mode is a
// complete model file that the reader walks without a layout problem.
#include <cstdio>
#include <string>

#include "app/driver.h"

namespace morvane::fuzz {

inline constexpr int kDumpMode = 8;
inline constexpr int kAllModes[9] = {8, 0, 1, 2, 3, 4, 5, 6, 7};

struct RunCheck {
  int status = -1;
  size_t model_size = 0;
  double seconds = 0;
  std::string problem;  // empty when everything held
};

// Runs `mode` with a fresh level model; the trace goes to `out`.
RunCheck CheckRun(const MemoryLevel& files, int mode, FILE* out);

}  // namespace morvane::fuzz
