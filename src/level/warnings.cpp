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
  t.WarnV(format, args);
  va_end(args);
  WaitAfterWarning(t);
}

}  // namespace morvane
