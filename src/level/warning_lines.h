#pragma once
// The lines of a trace that mark its run as done with something to read (status 2): a line
// that, after its leading blanks, begins with one of these. Everything that reads a trace, the
// batch, the fuzz harness and the tests, decides by this list.
#include <string_view>

namespace morvane {

inline constexpr std::string_view kWarningStarts[] = {
    "!!!", "ERR:", "should not get here", "unsupported version", "obj ended beyond limit"};

constexpr bool IsWarningLine(std::string_view line) {
  size_t b = 0;
  while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
  std::string_view rest = line.substr(b);
  for (std::string_view start : kWarningStarts) {
    if (rest.starts_with(start)) return true;
  }
  return false;
}

// Lines end at "\n" or at the "\r" of a progress line.
constexpr bool HasWarningLine(std::string_view trace) {
  size_t at = 0;
  while (at <= trace.size()) {
    size_t end = trace.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = trace.size();
    if (IsWarningLine(trace.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

static_assert(IsWarningLine("  !!! x") && IsWarningLine("\tERR: y") && !IsWarningLine("ok !!!"));
static_assert(HasWarningLine("a\r  should not get here, x\n") && !HasWarningLine("a\nb\n"));

}  // namespace morvane
