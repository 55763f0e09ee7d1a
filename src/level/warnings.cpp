#include "level/warnings.h"

#include <cstdarg>

#include "platform/key_wait.h"

namespace morvane {

void Warn(LevelModel& m, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(m.out, format, args);
  va_end(args);
  ++m.warnings;
}

void WarnAndWait(LevelModel& m, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(m.out, format, args);
  va_end(args);
  ++m.warnings;
  WaitForKey(m.out, m.key_wait);
}

}  // namespace morvane
