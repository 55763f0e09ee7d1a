#pragma once
// printf-style formatting into a std::string, for messages of bounded length.
#include <cstdarg>
#include <cstdio>
#include <string>

namespace morvane {

// The text is cut at 511 characters.
[[gnu::format(printf, 1, 2)]] inline std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

}  // namespace morvane
