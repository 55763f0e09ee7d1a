#pragma once
// What a run's trace says about it: its warning lines, its first error.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::batch {

// The warning lines that the report shows for a level; the rest are only counted.
inline constexpr size_t kShownWarnings = 10;

// A line that, after leading blanks, begins with "!!!", "ERR:", "should not get here",
// "unsupported version" or "obj ended beyond limit": the lines that make morvane end with
// status 2 when its run completes.
bool IsWarningLine(std::string_view line);

struct TraceFindings {
  size_t warning_count = 0;
  std::vector<std::string> warnings;  // the first kShownWarnings, leading blanks removed
  std::string first_error;            // the first line starting with "ERR:", if any
  std::string last_line;              // the last line that is not blank
};

// Lines end at '\n' or '\r' (the progress marks end in '\r', and a terminal shows what follows
// one on a line of its own).
TraceFindings ScanTrace(std::string_view trace);

// Leading blanks and trailing white space removed.
std::string_view TrimLine(std::string_view line);

}  // namespace morvane::batch
