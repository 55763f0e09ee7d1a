#include "level/warnings.h"

#include <cstdarg>

#include "platform/key_wait.h"

namespace morvane {

namespace {

// The run's only key wait. Escape at it ends the waits for the rest of the run.
void WaitAfterWarning(Trace& t) {
  if (WaitForKey(t.out, t.key_wait) == KeyPress::kEscape) t.key_wait = false;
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
