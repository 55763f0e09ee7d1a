#pragma once
// What a run's trace says about it: its warning lines, grouped, and its first error.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "level/warning_lines.h"

namespace morvane::batch {

// The different warning lines that the report shows for a level; the rest are only counted.
inline constexpr size_t kShownWarnings = 10;

// One warning line and how often the trace holds it.
struct WarningGroup {
  std::string line;  // leading blanks removed
  size_t count = 0;
};

struct TraceFindings {
  size_t warning_count = 0;  // every warning line (IsWarningLine), repeated ones too
  // The first kShownWarnings different lines, in the order they first appear, each counted over
  // the whole trace.
  std::vector<WarningGroup> warnings;
  // The objects the trace lists as it binds their textures ("o00012 - ..."): those a normal
  // conversion read; an optimized one lists none.
  size_t objects_listed = 0;
  std::string first_error;  // the first line starting with "ERR:", if any
  std::string last_line;    // the last line that is not blank
};

// Lines end at '\n' or '\r' (the progress marks end in '\r', and a terminal shows what follows
// one on a line of its own).
TraceFindings ScanTrace(std::string_view trace);

// Leading blanks and trailing white space removed.
std::string_view TrimLine(std::string_view line);

}  // namespace morvane::batch
