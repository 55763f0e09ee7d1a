#pragma once
// printf-style formatting into a std::string, for messages of bounded length.
#include <cstdarg>
#include <cstdio>
#include <string>

// Marks a printf-style function, so that the compiler checks its calls. MinGW's compilers take
// "printf" for the old Windows runtime's dialect, which has no %zu; the C library the programs
// use there is the C99 one.
#if defined(__MINGW32__)
#define MORVANE_PRINTF(format_arg, first_arg) [[gnu::format(gnu_printf, format_arg, first_arg)]]
#else
#define MORVANE_PRINTF(format_arg, first_arg) [[gnu::format(printf, format_arg, first_arg)]]
#endif

namespace morvane {

// The text is cut at 511 characters.
MORVANE_PRINTF(1, 2) inline std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

}  // namespace morvane
