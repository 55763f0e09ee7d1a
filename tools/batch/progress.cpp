#include "batch/progress.h"

#include <algorithm>
#include <cinttypes>

#include "batch/text.h"
#include "platform/format.h"

namespace morvane::batch {

namespace {

// Width on screen of UTF-8 text: one column per code point (names are mostly ASCII).
size_t Columns(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Pad(const std::string& s, size_t width) {
  size_t cols = Columns(s);
  return cols >= width ? s : s + std::string(width - cols, ' ');
}

std::string PadLeft(const std::string& s, size_t width) {
  size_t cols = Columns(s);
  return cols >= width ? s : std::string(width - cols, ' ') + s;
}

}  // namespace

std::string ClockText(double seconds) {
  if (seconds < 0) seconds = 0;
  auto total = static_cast<uint64_t>(seconds + 0.5);
  uint64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0) return Format("%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, h, m, s);
  return Format("%" PRIu64 ":%02" PRIu64, m, s);
}

std::string ProgressLine(const BatchProgress& p) {
  std::string line =
      Format("morvane-batch: %zu/%zu done, %zu running, %zu with warnings, %zu failed, %s elapsed",
             p.done, p.total, p.running, p.warnings, p.failed, ClockText(p.elapsed).c_str());
  if (p.done > 0 && p.done < p.total) {
    double left = p.elapsed / static_cast<double>(p.done) * static_cast<double>(p.total - p.done);
    line += ", about " + ClockText(left) + " left";
  }
  return line;
}

std::string LevelLine(const LevelResult& r, const BatchProgress& p) {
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
    if (r.outcome == Outcome::kOk) ++t.ok;
    if (r.outcome == Outcome::kWarnings) ++t.warnings;
    if (r.outcome == Outcome::kFailed) ++t.failed;
    t.children += r.counts.children;
    t.vertices += r.counts.vertices;
    t.triangles += r.counts.triangles;
  }
  return t;
}

int BatchStatus(const Totals& t) {
  if (t.failed > 0) return 1;
  if (t.warnings > 0) return 2;
  return 0;
}

void PrintTable(std::FILE* out, const std::vector<LevelResult>& results, double seconds) {
  struct Row {
    std::string cells[7];
  };
  std::vector<Row> rows;
  rows.push_back({{"level", "status", "children", "vertices", "triangles", "seconds",
                   "first warning or error"}});
  for (const LevelResult& r : results) {
    bool counted = r.counts.readable;
    rows.push_back({{Printable(r.level.name), OutcomeName(r.outcome),
                     counted ? std::to_string(r.counts.children) : "-",
                     counted ? std::to_string(r.counts.vertices) : "-",
                     counted ? std::to_string(r.counts.triangles) : "-", Format("%.2f", r.seconds),
                     Printable(r.first_line)}});
  }
  size_t width[6] = {};
  for (const Row& row : rows) {
    for (int c = 0; c < 6; ++c) width[c] = std::max(width[c], Columns(row.cells[c]));
  }
  for (const Row& row : rows) {
    std::string line = Pad(row.cells[0], width[0]) + "  " + Pad(row.cells[1], width[1]);
    for (int c = 2; c < 6; ++c) line += "  " + PadLeft(row.cells[c], width[c]);
    if (!row.cells[6].empty()) line += "  " + row.cells[6];
    std::fprintf(out, "%s\n", line.c_str());
  }
  Totals t = Sum(results);
  std::fprintf(out,
               "%zu levels: %zu ok, %zu with warnings, %zu failed; %" PRIu64 " children, %" PRIu64
               " vertices, %" PRIu64 " triangles; %.2f s\n",
               t.levels, t.ok, t.warnings, t.failed, t.children, t.vertices, t.triangles, seconds);
}

}  // namespace morvane::batch
