/*
 * Formats trace text printf-style to out; the dump flag decides whether Detail prints, and Warn
 * goes through WarnV, which does the counting.
 */
#include "platform/trace.h"

namespace morvane {

void Trace::Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

void Trace::Detail(const char* format, ...) {
  if (!dump) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

void Trace::Warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WarnV(format, args);
  va_end(args);
}

// Consumes args; the caller still has to call va_end, as Warn does.
void Trace::WarnV(const char* format, va_list args) {
  std::vfprintf(out, format, args);
  ++warnings;
}

}  // namespace morvane
