#pragma once
// The one place the trace goes: every stage prints through it. It knows whether the run is a
// dump, whose detail lines the other modes leave out, and counts the warnings, after which a
// completed run ends with status 2 instead of 0, so that a script can tell a damaged level from a
// clean one. Whether a warning waits for a key is its switch too; the wait itself is the level
// readers' (level/warnings.h), the only ones that wait.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/format.h"

namespace morvane {

struct Trace {
  FILE* out = stdout;
  bool dump = false;
  bool key_wait = true;
  uint32_t warnings = 0;

  // A line of every mode.
  MORVANE_PRINTF(2, 3) void Line(const char* format, ...);
  // A line of a dump only.
  MORVANE_PRINTF(2, 3) void Detail(const char* format, ...);
  // A warning: printed in every mode, and counted.
  MORVANE_PRINTF(2, 3) void Warn(const char* format, ...);
  void WarnV(const char* format, va_list args);
  // Text as it stands, such as a progress mark.
  void Text(const char* text) { std::fputs(text, out); }
};

}  // namespace morvane
