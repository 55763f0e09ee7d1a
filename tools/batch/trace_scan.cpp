/*
 * Splits a trace into lines in a single pass and tallies what the report needs from them. Lines
 * stay views into the caller's text, and only those kept as findings are copied into strings, so
 * the result does not depend on the trace staying alive.
 */
#include "batch/trace_scan.h"

namespace morvane::batch {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The end of the line starting at `at`: the next '\n' or '\r', or the end.
size_t LineEnd(std::string_view text, size_t at) {
  while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
  return at;
}

// "o00012 - c,t,s ..." or "o00012 - no texture".
bool IsObjectLine(std::string_view line) {
  // The length test comes first because substr throws when its start lies past the end of a short
  // line.
  if (line.size() < 9 || line[0] != 'o' || line.substr(6, 3) != " - ") return false;
  for (size_t i = 1; i < 6; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return true;
}

void Count(std::vector<WarningGroup>& groups, std::string_view line) {
  for (WarningGroup& g : groups) {
    if (g.line == line) {
      ++g.count;
      return;
    }
  }
  // Past the limit a new line gets no group, while lines already held go on counting.
  if (groups.size() < kShownWarnings) groups.push_back({std::string(line), 1});
}

}  // namespace

std::string_view TrimLine(std::string_view line) {
  size_t b = 0;
  while (b < line.size() && IsBlank(line[b])) ++b;
  size_t e = line.size();
  while (e > b && (IsBlank(line[e - 1]) || line[e - 1] == '\n' || line[e - 1] == '\r' ||
                   line[e - 1] == '\v' || line[e - 1] == '\f')) {
    --e;
  }
  return line.substr(b, e - b);
}

TraceFindings ScanTrace(std::string_view trace) {
  TraceFindings f;
  std::string_view last;
  size_t at = 0;
  while (at < trace.size()) {
    size_t end = LineEnd(trace, at);
    std::string_view line = trace.substr(at, end - at);
    // Steps over one terminator, so "\r\n" yields an extra empty line, which the blank test skips.
    at = end + 1;
    std::string_view trimmed = TrimLine(line);
    if (trimmed.empty()) continue;
    last = trimmed;
    // Takes the untrimmed line, so an indented object line is not counted.
    if (IsObjectLine(line)) ++f.objects_listed;
    if (!IsWarningLine(line)) continue;
    ++f.warning_count;
    Count(f.warnings, trimmed);
    if (f.first_error.empty() && trimmed.starts_with("ERR:")) f.first_error = std::string(trimmed);
  }
  f.last_line = std::string(last);
  return f;
}

}  // namespace morvane::batch
