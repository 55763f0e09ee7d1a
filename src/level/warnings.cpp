#include "level/warnings.h"

#include <cstdarg>

#include "platform/key_wait.h"

namespace morvane {

namespace {

// The run's only key wait.
void WaitAfterWarning(Trace& t) {
  WaitForKey(t.out, t.key_wait);
}

}  // namespace

void WarnAndWait(Trace& t, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(t.out, format, args);
  va_end(args);
  ++t.warnings;
  WaitAfterWarning(t);
}

}  // namespace morvane
