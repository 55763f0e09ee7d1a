/*
 * Makes the text a batch shows: the progress line, the line for a finished level, and the closing
 * table, with the totals and exit status behind them. Sum is the one place where results are added
 * up; PrintTable takes its last line from it, and BatchStatus turns its Totals into a status. The
 * functions keep no state, so each call depends on its arguments alone.
 */
#include "batch/progress.h"

#include <algorithm>
#include <cinttypes>

#include "batch/text.h"
#include "platform/format.h"

namespace morvane::batch {

namespace {

// Widths are display columns, not bytes, so names outside ASCII still line up. Text already too
// wide is returned whole, which also keeps the unsigned subtraction from wrapping.
std::string Pad(const std::string& s, size_t width) {
  size_t cols = DisplayWidth(s);
  return cols >= width ? s : s + std::string(width - cols, ' ');
}

std::string PadLeft(const std::string& s, size_t width) {
  size_t cols = DisplayWidth(s);
  return cols >= width ? s : std::string(width - cols, ' ') + s;
}

}  // namespace

std::string ClockText(double seconds) {
  // A negative double cannot be converted to an unsigned integer with a defined result.
  if (seconds < 0) seconds = 0;
  // Rounded before it is split, so 59.6 becomes 60 and prints as "1:00", not "0:60".
  auto total = static_cast<uint64_t>(seconds + 0.5);
  uint64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0) return Format("%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, h, m, s);
  return Format("%" PRIu64 ":%02" PRIu64, m, s);
}

std::string UtcText(int64_t seconds) {
  // Division rounded down, for moments before 1970: -1 gives day -1 and second 86399 of it, which
  // is 23:59:59 on 1969-12-31.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t in_day = seconds - days * 86400;
  // Days to a civil date in the proleptic Gregorian calendar, eras of 400 years from March 0000.
  int64_t z = days + 719468;
  // An era is 146097 days. For day 0, z is 719468, so era is 4 and doe is 135080.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // The year is counted from March 1, which puts a leap day at its very end. Day 0 has yoe 369 and
  // doy 306.
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months run from 0 for March to 11 for February; any five in a row from March hold 153 days.
  // For doy 306, mp is 10 and d is 1: January 1.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, hence the added one: 369
  // + 1600 + 1 is 1970.
  int64_t y = yoe + era * 400 + (m <= 2);
  return Format("%04" PRId64 "-%02" PRId64 "-%02" PRId64 " %02" PRId64 ":%02" PRId64 ":%02" PRId64
                " UTC",
                y, m, d, in_day / 3600, in_day / 60 % 60, in_day % 60);
}

std::string ProgressLine(const BatchProgress& p) {
  std::string line =
      Format("morvane-batch: %zu/%zu done, %zu running, %zu with warnings, %zu failed, %s elapsed",
             p.done, p.total, p.running, p.warnings, p.failed, ClockText(p.elapsed).c_str());
  // The mean time per finished level, times the levels left: 3 of 12 done in 30 s gives 90 s,
  // "1:30". With none done there is nothing to divide by.
  if (p.done > 0 && p.done < p.total) {
    double left = p.elapsed / static_cast<double>(p.done) * static_cast<double>(p.total - p.done);
    line += ", about " + ClockText(left) + " left";
  }
  return line;
}

std::string LevelLine(const LevelResult& r, const BatchProgress& p) {
  // The count is padded to the digits of the total, so the lines stay aligned as it grows.
  int width = static_cast<int>(std::to_string(p.total).size());
  std::string line = Format("[%*zu/%zu] %-8s ", width, p.done, p.total, OutcomeName(r.outcome));
  line += Printable(r.level.name);
  line += Format("  %.2f s", r.seconds);
  if (!r.first_line.empty()) line += "  " + Printable(r.first_line);
  return line;
}

Totals Sum(const std::vector<LevelResult>& results) {
  Totals t;
  for (const LevelResult& r : results) {
    ++t.levels;
    t.children += r.counts.children;
    t.vertices += r.counts.vertices;
    t.triangles += r.counts.triangles;
    // A level that is up to date adds to the model counts above but not to ok, warnings or failed.
    // Its old warnings are kept apart, so that BatchStatus can still return 2 for them.
    if (r.up_to_date) {
      ++t.up_to_date;
      if (r.outcome == Outcome::kWarnings) ++t.up_to_date_warnings;
      continue;
    }
    if (r.outcome == Outcome::kOk) ++t.ok;
    if (r.outcome == Outcome::kWarnings) ++t.warnings;
    if (r.outcome == Outcome::kFailed) ++t.failed;
  }
  return t;
}

int BatchStatus(const Totals& t) {
  // A failure outranks warnings, so it is tested first.
  if (t.failed > 0) return 1;
  if (t.warnings > 0 || t.up_to_date_warnings > 0) return 2;
  return 0;
}

void PrintTable(std::FILE* out, const std::vector<LevelResult>& results, double seconds) {
  struct Row {
    std::string cells[7];
  };
  std::vector<Row> rows;
  // The headings are a row like the others, so they take part in the column widths.
  rows.push_back({{"level", "status", "children", "vertices", "triangles", "seconds",
                   "first warning or error"}});
  for (const LevelResult& r : results) {
    // A dash marks a model that could not be counted, as distinct from a count of 0.
    bool counted = r.counts.readable;
    rows.push_back({{Printable(r.level.name), r.up_to_date ? "up to date" : OutcomeName(r.outcome),
                     counted ? std::to_string(r.counts.children) : "-",
                     counted ? std::to_string(r.counts.vertices) : "-",
                     counted ? std::to_string(r.counts.triangles) : "-", Format("%.2f", r.seconds),
                     Printable(r.first_line)}});
  }
  // The seventh column, the message, has no width: it comes last and is not padded.
  size_t width[6] = {};
  for (const Row& row : rows) {
    for (int c = 0; c < 6; ++c) width[c] = std::max(width[c], DisplayWidth(row.cells[c]));
  }
  for (const Row& row : rows) {
    std::string line = Pad(row.cells[0], width[0]) + "  " + Pad(row.cells[1], width[1]);
    for (int c = 2; c < 6; ++c) line += "  " + PadLeft(row.cells[c], width[c]);
    if (!row.cells[6].empty()) line += "  " + row.cells[6];
    std::fprintf(out, "%s\n", line.c_str());
  }
  Totals t = Sum(results);
  std::string kept = t.up_to_date > 0 ? Format(", %zu up to date", t.up_to_date) : "";
  std::fprintf(out,
               "%zu levels: %zu ok, %zu with warnings, %zu failed%s; %" PRIu64 " children, %" PRIu64
               " vertices, %" PRIu64 " triangles; %.2f s\n",
               t.levels, t.ok, t.warnings, t.failed, kept.c_str(), t.children, t.vertices,
               t.triangles, seconds);
}

}  // namespace morvane::batch
