#pragma once
// What a batch says while it runs (standard error) and the table at its end (standard output).
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_run.h"

namespace morvane::batch {

// "1:05", "12:00:03".
std::string ClockText(double seconds);

// A moment, in seconds since 1970 began, as "2026-12-21 18:16:05 UTC".
std::string UtcText(int64_t seconds);

// The one line that a terminal shows and updates in place: levels done of total, running,
// warnings, failures, elapsed and estimated time left.
std::string ProgressLine(const BatchProgress& p);

// The line written for each finished level when standard error is no terminal:
// "[ 3/64] warnings  maps/l03  0.41 s  !!! ...".
std::string LevelLine(const LevelResult& r, const BatchProgress& p);

// The final table: a header, one row per level in the batch's order, a totals line. Every row
// is one line (names and messages through Printable); the status is the second column.
void PrintTable(std::FILE* out, const std::vector<LevelResult>& results, double seconds);

// The same totals for the table, the report and the summary.
// Levels up to date count apart from the others, and count for the status by what they were.
struct Totals {
  size_t levels = 0, ok = 0, warnings = 0, failed = 0, up_to_date = 0;
  size_t up_to_date_warnings = 0;
  uint64_t children = 0, vertices = 0, triangles = 0;
};
Totals Sum(const std::vector<LevelResult>& results);

// 0 every level clean, 2 warnings (of this run or kept from the last) and no failure, 1 a
// failure.
int BatchStatus(const Totals& t);

}  // namespace morvane::batch
