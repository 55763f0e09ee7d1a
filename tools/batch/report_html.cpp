#include <sys/random.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "batch/progress.h"
#include "batch/report_page.h"
#include "batch/summary.h"
#include "batch/text.h"

namespace morvane::batch {

namespace fs = std::filesystem;

namespace {

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Bytes(uint64_t n) {
  char buf[32];
  if (n < 1024) {
    std::snprintf(buf, sizeof buf, "%" PRIu64 " B", n);
  } else if (n < 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%.1f KiB", static_cast<double>(n) / 1024);
  } else if (n < uint64_t{1024} * 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(n) / (1024 * 1024));
  } else {
    std::snprintf(buf, sizeof buf, "%.2f GiB", static_cast<double>(n) / (1024.0 * 1024 * 1024));
  }
  return buf;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.2f s" : "%.1f s", s);
  return buf;
}

// A fresh value for the page's Content-Security-Policy: only the page's own style and script,
// carrying it, may run, whatever a level's name or trace managed to put into the page.
std::string Nonce() {
  unsigned char raw[16] = {};
  size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : raw) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

class Page {
 public:
  explicit Page(const fs::path& page_dir) : page_dir_(page_dir) {}

  std::string Link(const fs::path& file) const {
    return UrlPath(file.lexically_relative(page_dir_).generic_string());
  }

  std::string html;

  void Add(std::string_view s) { html.append(s); }
  void Text(std::string_view s) { html += HtmlEscape(s); }

 private:
  fs::path page_dir_;
};

void Card(Page& p, const BatchReport& rp, const LevelResult& r, size_t index) {
  LevelOutputs out = OutputsOf(rp.out_dir, r.level.name);
  const char* status = OutcomeName(r.outcome);
  bool picture = r.new_png;
  char num[64];
  p.Add("<article class=\"card\" data-index=\"" + std::to_string(index) + "\" data-name=\"");
  p.Text(r.level.name);
  p.Add(std::string("\" data-status=\"") + status + "\" data-size=\"" +
        std::to_string(r.level.input_bytes) + "\"");
  std::snprintf(num, sizeof num, " data-seconds=\"%.3f\"", r.seconds);
  p.Add(num);
  p.Add(" data-vertices=\"" + std::to_string(r.counts.vertices) + "\" data-picture=\"" +
        (picture ? "loading" : "none") + "\">\n");
  if (picture) {
    p.Add("<div class=\"pic\"><img class=\"preview\" src=\"" + HtmlEscape(p.Link(out.png)) +
          "\" alt=\"preview of ");
    p.Text(r.level.name);
    p.Add("\"></div>\n");
  } else {
    p.Add(std::string("<div class=\"pic\">") +
          (r.outcome == Outcome::kFailed ? "no model" : "no picture") + "</div>\n");
  }
  p.Add("<div class=\"body\">\n<h2>");
  p.Text(r.level.name);
  p.Add(std::string("</h2>\n<span class=\"badge\">") + status + "</span>\n<dl>");
  if (r.counts.readable) {
    p.Add("<dt>children</dt><dd>" + Grouped(r.counts.children) + "</dd>");
    p.Add("<dt>vertices</dt><dd>" + Grouped(r.counts.vertices) + "</dd>");
    p.Add("<dt>triangles</dt><dd>" + Grouped(r.counts.triangles) + "</dd>");
  }
  p.Add("<dt>input</dt><dd>" + Bytes(r.level.input_bytes) + "</dd>");
  if (r.counts.readable) p.Add("<dt>model</dt><dd>" + Bytes(r.counts.file_bytes) + "</dd>");
  p.Add("<dt>time</dt><dd>" + Seconds(r.seconds) + "</dd></dl>\n");
  if (r.outcome == Outcome::kFailed) {
    p.Add("<p class=\"problem\">");
    p.Text(r.first_line);
    p.Add("</p>\n");
  }
  // A failure's error line is shown above, not again among the warnings.
  std::vector<const std::string*> shown;
  bool skipped = false;
  for (const std::string& w : r.warnings) {
    if (!skipped && r.outcome == Outcome::kFailed && w == r.first_line) {
      skipped = true;
    } else {
      shown.push_back(&w);
    }
  }
  if (!shown.empty()) {
    p.Add("<ol class=\"lines\">");
    for (const std::string* w : shown) {
      p.Add("<li>");
      p.Text(*w);
      p.Add("</li>");
    }
    p.Add("</ol>\n");
  }
  if (r.warning_count > r.warnings.size()) {
    size_t more = r.warning_count - r.warnings.size();
    p.Add("<p class=\"more\">and " + Grouped(more) + (more == 1 ? " more line" : " more lines") +
          " in the log</p>\n");
  }
  p.Add("<p class=\"links\">");
  auto link = [&](bool made, const fs::path& file, const char* label) {
    if (!made) return;
    p.Add("<a href=\"" + HtmlEscape(p.Link(file)) + "\">" + label + "</a>");
  };
  link(r.counts.readable, out.ogf, ".ogf");
  link(r.new_glb, out.glb, ".glb");
  link(r.new_log, out.log, ".log");
  link(r.new_failed_log, out.failed_log, ".failed.log");
  p.Add("</p>\n</div>\n</article>\n");
}

}  // namespace

std::vector<size_t> DefaultOrder(const std::vector<LevelResult>& results) {
  std::vector<size_t> order(results.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto rank = [&](size_t i) {
    switch (results[i].outcome) {
      case Outcome::kFailed:
        return 0;
      case Outcome::kWarnings:
        return 1;
      case Outcome::kOk:
        return 2;
    }
    return 0;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return rank(a) < rank(b); });
  return order;
}

std::string ReportHtml(const BatchReport& rp, const fs::path& page_dir) {
  const BatchRun& run = *rp.run;
  Totals t = Sum(run.results);
  std::string nonce = Nonce();
  Page p(page_dir);
  p.Add("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  p.Add(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' "
      "file: data:; style-src 'nonce-" +
      nonce + "'; script-src 'nonce-" + nonce + "'\">\n");
  p.Add("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  p.Add("<title>morvane-batch: " + std::to_string(t.levels) + " levels</title>\n");
  p.Add("<style nonce=\"" + nonce + "\">");
  p.Add(kReportCss);
  p.Add("</style>\n</head>\n<body data-pictures=\"loading\" data-levels=\"" +
        std::to_string(t.levels) + "\">\n<header>\n<h1>morvane-batch report</h1>\n");
  p.Add("<p class=\"meta\">mode " + std::to_string(rp.mode) + " &middot; morvane-batch " +
        HtmlEscape(rp.version) + " &middot; levels from <code>");
  p.Text(rp.levels_dir.string());
  p.Add("</code></p>\n<ul class=\"totals\">");
  p.Add("<li data-total=\"levels\"><b>" + Grouped(t.levels) + "</b>levels</li>");
  p.Add("<li class=\"ok\" data-total=\"ok\"><b>" + Grouped(t.ok) + "</b>clean</li>");
  p.Add("<li class=\"warnings\" data-total=\"warnings\"><b>" + Grouped(t.warnings) +
        "</b>with warnings</li>");
  p.Add("<li class=\"failed\" data-total=\"failed\"><b>" + Grouped(t.failed) + "</b>failed</li>");
  p.Add("<li data-total=\"vertices\"><b>" + Grouped(t.vertices) + "</b>vertices</li>");
  p.Add("<li data-total=\"time\"><b>" + Seconds(run.seconds) + "</b>in all</li></ul>\n");
  p.Add(
      "<nav class=\"sort\">sort by <button type=\"button\" data-key=\"status\" "
      "aria-pressed=\"true\">status</button>"
      "<button type=\"button\" data-key=\"name\" aria-pressed=\"false\">name</button>"
      "<button type=\"button\" data-key=\"size\" aria-pressed=\"false\">size</button>"
      "<button type=\"button\" data-key=\"time\" aria-pressed=\"false\">time</button></nav>\n");
  p.Add("</header>\n<main id=\"cards\">\n");
  for (size_t i : DefaultOrder(run.results)) Card(p, rp, run.results[i], i);
  p.Add("</main>\n");
  if (run.results.empty()) p.Add("<p class=\"empty\">No level was found.</p>\n");
  p.Add("<script nonce=\"" + nonce + "\">");
  p.Add(kReportScript);
  p.Add("</script>\n</body>\n</html>\n");
  return std::move(p.html);
}

}  // namespace morvane::batch
