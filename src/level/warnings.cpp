#include "level/warnings.h"

#include <cstdarg>

#include "platform/key_wait.h"

namespace morvane {

namespace {

void Print(LevelModel& m, const char* format, va_list args) {
  std::vfprintf(m.out, format, args);
  ++m.warnings;
}

}  // namespace

void Warn(LevelModel& m, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(m, format, args);
  va_end(args);
}

void WarnAndWait(LevelModel& m, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(m, format, args);
  va_end(args);
  if (WaitForKey(m.out, m.key_wait) == KeyPress::kEscape) m.key_wait = false;
}

}  // namespace morvane
