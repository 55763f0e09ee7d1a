/*
 * Builds the report as one HTML string, with its style and script inside it. ReportHtml keeps the
 * finished levels, totals them, and has Head write the summary and controls and Card write one
 * article per level, in the order DefaultOrder gives. The pieces append to one shared Page, so the
 * order of calls is the order of the document. Text from levels and traces has to be escaped on
 * its way in, through Page::Text or HtmlEscape, because Page::Add appends its argument as it
 * stands.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "batch/paths.h"
#include "batch/progress.h"
#include "batch/report_page.h"
#include "batch/summary.h"
#include "batch/text.h"
#include "platform/format.h"

namespace morvane::batch {

namespace fs = std::filesystem;

namespace {

// A comma goes in wherever the digits still to come are a multiple of three: in 73734 that is at i
// = 2, with three left, giving "73,734".
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Units are powers of 1024, so 1536 is "1.5 KiB". The unit is chosen before rounding, so a size
// just under a limit can show as "1024.0 KiB".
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

// Two decimals below ten seconds and one from there on: 3.456 is "3.46 s", 12.34 is "12.3 s".
std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.2f s" : "%.1f s", s);
  return buf;
}

// A fresh value for the page's Content-Security-Policy: only the page's own style and script,
// carrying it, may run, whatever a level's name or trace managed to put into the page.
std::string Nonce() {
  std::random_device system;
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  // Four words of 32 bits, each written as eight hex digits from the lowest up, make 32 characters
  // that need no escaping in an attribute.
  for (int k = 0; k < 4; ++k) {
    uint32_t word = system();
    for (int nibble = 0; nibble < 8; ++nibble, word >>= 4) s += kHex[word & 15];
  }
  return s;
}

// The page as it grows, and the folder it will lie in, which links are made relative to.
class Page {
 public:
  explicit Page(const fs::path& page_dir) : page_dir_(page_dir) {}

  // Works on the text of the paths and does not ask the disk. Both must be absolute or both
  // relative, since lexically_relative gives an empty path otherwise. The callers escape the
  // result once more for the attribute it goes into.
  std::string Link(const fs::path& file) const {
    return UrlPath(GenericTextOf(file.lexically_relative(page_dir_)));
  }

  std::string html;

  // Takes finished markup only; anything in it that came from outside must already be escaped.
  void Add(std::string_view s) { html.append(s); }
  void Text(std::string_view s) { html += HtmlEscape(s); }

 private:
  fs::path page_dir_;
};

// A count as the report writes it: groups of three digits apart, "73 734".
std::string Spaced(uint64_t n) {
  std::string grouped = Grouped(n);
  for (char& c : grouped) {
    if (c == ',') c = ' ';
  }
  return grouped;
}

// The card's element with what the script sorts, filters and searches by, and its picture,
// which opens at full size.
void CardStart(Page& p, const LevelResult& r, size_t index, const fs::path& png) {
  // made may be shorter than the list of steps, so its size is tested before it is indexed.
  bool picture = r.made.size() > kPreviewStep && r.made[kPreviewStep];
  // The index is the level's place among the finished results, not the card's place on the page,
  // so the batch's order can still be told once the cards are sorted.
  p.Add("<article class=\"card\" data-index=\"" + std::to_string(index) + "\" data-name=\"");
  p.Text(r.level.name);
  // Numbers go in plain, without separators or units, so that a script can read them as numbers;
  // the readable forms are in CardFacts.
  p.Add(std::string("\" data-status=\"") + OutcomeName(r.outcome) + "\" data-size=\"" +
        std::to_string(r.level.input_bytes) + "\"" + Format(" data-seconds=\"%.3f\"", r.seconds) +
        " data-vertices=\"" + std::to_string(r.counts.vertices) + "\" data-picture=\"" +
        (picture ? "loading" : "none") + "\"" + (r.up_to_date ? " data-up-to-date=\"true\"" : "") +
        ">\n");
  if (picture) {
    std::string link = HtmlEscape(p.Link(png));
    p.Add("<a class=\"pic\" href=\"" + link + "\" title=\"the picture at full size\">" +
          "<img class=\"preview\" src=\"" + link + "\" alt=\"preview of ");
    p.Text(r.level.name);
    p.Add("\"></a>\n");
  } else {
    // A failed level says that there is no model, any other that there is no picture.
    p.Add(std::string("<div class=\"pic\">") +
          (r.outcome == Outcome::kFailed ? "no model" : "no picture") + "</div>\n");
  }
}

// How much of the level made it into the model, and what it cost.
void CardFacts(Page& p, const LevelResult& r) {
  p.Add("<dl>");
  // Zero objects read is left out instead of being shown as a fact.
  if (r.objects_read > 0) p.Add("<dt>objects read</dt><dd>" + Grouped(r.objects_read) + "</dd>");
  // Without a readable model its counts would be misleading zeros or partial sums, so these rows
  // and the model's size are dropped while input and time stay.
  if (r.counts.readable) {
    p.Add("<dt>children written</dt><dd>" + Grouped(r.counts.children) + "</dd>");
    p.Add("<dt>vertices</dt><dd>" + Grouped(r.counts.vertices) + "</dd>");
    p.Add("<dt>triangles</dt><dd>" + Grouped(r.counts.triangles) + "</dd>");
  }
  p.Add("<dt>input</dt><dd>" + Bytes(r.level.input_bytes) + "</dd>");
  if (r.counts.readable) p.Add("<dt>model</dt><dd>" + Bytes(r.counts.file_bytes) + "</dd>");
  p.Add("<dt>time</dt><dd>" + Seconds(r.seconds) + "</dd></dl>\n");
}

// The failure, then the warning lines, each once with how often the trace holds it.
void CardProblems(Page& p, const LevelResult& r) {
  if (r.outcome == Outcome::kFailed) {
    p.Add("<p class=\"problem\">");
    p.Text(r.first_line);
    p.Add("</p>\n");
  }
  size_t listed = 0;
  bool any = false;
  for (const WarningGroup& g : r.warnings) {
    // Counted before the skip below, so an error line already shown above is not counted again
    // among the lines left in the log.
    listed += g.count;
    // A failure's error line is shown above, not again among the warnings.
    if (r.outcome == Outcome::kFailed && g.line == r.first_line && g.count == 1) continue;
    // The list is opened by the first line that is really shown, so a level with none gets no
    // empty list; the closing tag below depends on the same flag.
    p.Add(any ? "<li>" : "<ol class=\"lines\"><li>");
    any = true;
    p.Text(g.line);
    if (g.count > 1) p.Add(" <span class=\"count\">\u00D7" + Spaced(g.count) + "</span>");
    p.Add("</li>");
  }
  if (any) p.Add("</ol>\n");
  // Tells how many lines the groups do not cover: with a warning_count of 12 and groups of 5 and
  // 1, "and 6 more lines". The comparison also keeps the unsigned subtraction from wrapping.
  if (r.warning_count > listed) {
    size_t more = r.warning_count - listed;
    p.Add("<p class=\"more\">and " + Spaced(more) + (more == 1 ? " more line" : " more lines") +
          " in the log</p>\n");
  }
}

void CardLinks(Page& p, const BatchReport& rp, const LevelResult& r) {
  p.Add("<p class=\"links\">");
  // Adds a link only for a file marked as made; the suffix serves both to find the file and as the
  // link's text.
  auto link = [&](bool made, const char* suffix) {
    if (!made) return;
    p.Add("<a href=\"" + HtmlEscape(p.Link(OutputOf(rp.out_dir, r.level.name, suffix))) + "\">" +
          suffix + "</a>");
  };
  for (size_t k = 0; k < kStepCount; ++k) {
    // The preview is passed over because the card's picture already links to it.
    if (k != kPreviewStep) link(k < r.made.size() && r.made[k], kSteps[k].suffix);
  }
  link(r.new_log, kLogSuffix);
  link(r.new_failed_log, kFailedLogSuffix);
  p.Add("</p>\n");
}

void Card(Page& p, const BatchReport& rp, const LevelResult& r, size_t index) {
  // The picture's path is worked out for every level, but CardStart uses it only when the preview
  // step was made.
  CardStart(p, r, index, OutputOf(rp.out_dir, r.level.name, kSteps[kPreviewStep].suffix));
  p.Add("<div class=\"body\">\n<h2>");
  p.Text(r.level.name);
  p.Add(std::string("</h2>\n<span class=\"badge\">") + OutcomeName(r.outcome) + "</span>" +
        (r.up_to_date ? " <span class=\"kept\">up to date</span>" : "") + "\n");
  CardFacts(p, r);
  CardProblems(p, r);
  CardLinks(p, rp, r);
  p.Add("</div>\n</article>\n");
}

}  // namespace

// Returns positions in results, not copies: failures first, then warnings, then clean levels.
// Outcomes of ok, failed, warnings, failed give 1, 3, 2, 0.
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
    // Reached only by a value outside the enumerators above; it is put with the failures, where it
    // will be seen.
    return 0;
  };
  // The sort must be stable, so that levels of the same outcome keep the batch's order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return rank(a) < rank(b); });
  return order;
}

// A command line as a shell would take it back: words with blanks or quotes in single quotes.
std::string ShellWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    // An empty word is not plain: it is written as a pair of quotes, or it would vanish from the
    // line.
    bool plain = !w.empty() && w.find_first_of(" \t\n'\"\\$`*?[]#~;&|<>(){}!") == std::string::npos;
    if (plain) {
      line += w;
      continue;
    }
    line += '\'';
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped quote
    // and opens them again: a'b becomes 'a'\''b'.
    for (char c : w) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// When and how the batch ran, its totals, and the controls: sort, filter by status, search.
void Head(Page& p, const BatchReport& rp, const Totals& t) {
  // settings, like run further down, is followed without a test, so the report must have both set.
  const BatchSettings& s = *rp.settings;
  p.Add("<p class=\"meta\">" + HtmlEscape(rp.started) + " &middot; mode " + std::to_string(s.mode) +
        " &middot; morvane-batch " + HtmlEscape(rp.version) + "</p>\n");
  p.Add("<p class=\"meta command\"><code>");
  p.Text(ShellWords(rp.command_line));
  p.Add("</code></p>\n");
  if (rp.interrupted) {
    p.Add("<p class=\"interrupted\">Interrupted: only the levels that finished are shown.</p>\n");
  }
  p.Add("<ul class=\"totals\">");
  p.Add("<li data-total=\"levels\"><b>" + Grouped(t.levels) + "</b>levels</li>");
  // The clean, warning and failed figures leave out levels that are up to date, as Sum does. Such
  // a level's card still carries its old outcome, so a status filter may show more cards than the
  // figure here.
  p.Add("<li class=\"ok\" data-total=\"ok\"><b>" + Grouped(t.ok) + "</b>clean</li>");
  p.Add("<li class=\"warnings\" data-total=\"warnings\"><b>" + Grouped(t.warnings) +
        "</b>with warnings</li>");
  p.Add("<li class=\"failed\" data-total=\"failed\"><b>" + Grouped(t.failed) + "</b>failed</li>");
  if (t.up_to_date > 0) {
    p.Add("<li data-total=\"up-to-date\"><b>" + Grouped(t.up_to_date) + "</b>up to date</li>");
  }
  p.Add("<li data-total=\"vertices\"><b>" + Grouped(t.vertices) + "</b>vertices</li>");
  p.Add("<li data-total=\"time\"><b>" + Seconds(rp.run->seconds) + "</b>in all</li></ul>\n");
  // The buttons pressed at the start, sort by status and show all, describe the page as it is
  // written: in DefaultOrder, with every card present. A change to either needs a change to the
  // other.
  p.Add(
      "<nav class=\"sort\">sort by <button type=\"button\" data-key=\"status\" "
      "aria-pressed=\"true\">status</button>"
      "<button type=\"button\" data-key=\"name\" aria-pressed=\"false\">name</button>"
      "<button type=\"button\" data-key=\"size\" aria-pressed=\"false\">size</button>"
      "<button type=\"button\" data-key=\"time\" aria-pressed=\"false\">time</button>"
      "<span class=\"gap\"></span>show <button type=\"button\" data-filter=\"all\" "
      "aria-pressed=\"true\">all</button>"
      "<button type=\"button\" data-filter=\"failed\" aria-pressed=\"false\">failed</button>"
      "<button type=\"button\" data-filter=\"warnings\" aria-pressed=\"false\">with "
      "warnings</button>"
      "<button type=\"button\" data-filter=\"ok\" aria-pressed=\"false\">clean</button>"
      "<input type=\"search\" id=\"search\" placeholder=\"search by name\" "
      "aria-label=\"search by name\"></nav>\n");
}

std::string ReportHtml(const BatchReport& rp, const fs::path& page_dir) {
  // An interrupted batch has results that did not finish; they are dropped before the totals, so
  // figures and cards describe the same levels.
  std::vector<LevelResult> finished;
  for (const LevelResult& r : rp.run->results) {
    if (r.finished) finished.push_back(r);
  }
  Totals t = Sum(finished);
  // Made once per page: the policy, the style and the script must carry the same value, or the
  // browser refuses the style or the script.
  std::string nonce = Nonce();
  Page p(page_dir);
  p.Add("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  // Whatever is not named falls to default-src 'none' and is blocked. The file: source lets
  // pictures load when the page is opened straight from disk.
  p.Add(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' "
      "file: data:; style-src 'nonce-" +
      nonce + "'; script-src 'nonce-" + nonce + "'\">\n");
  p.Add("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  p.Add("<title>morvane-batch: " + std::to_string(t.levels) + " levels</title>\n");
  p.Add("<style nonce=\"" + nonce + "\">");
  // Goes in unescaped, as the script does below, because browsers do not decode entities inside
  // these elements.
  p.Add(kReportCss);
  p.Add("</style>\n</head>\n<body data-pictures=\"loading\" data-levels=\"" +
        std::to_string(t.levels) + "\">\n<header>\n<h1>morvane-batch report</h1>\n");
  Head(p, rp, t);
  p.Add("</header>\n<main id=\"cards\">\n");
  // Card gets the position in finished, which becomes the data-index, while the loop sets the
  // order on the page.
  for (size_t i : DefaultOrder(finished)) Card(p, rp, finished[i], i);
  p.Add("</main>\n");
  if (finished.empty()) p.Add("<p class=\"empty\">No level finished.</p>\n");
  p.Add("<script nonce=\"" + nonce + "\">");
  p.Add(kReportScript);
  p.Add("</script>\n</body>\n</html>\n");
  // A member of a local object is not moved by a plain return, so without std::move the whole page
  // would be copied.
  return std::move(p.html);
}

}  // namespace morvane::batch
