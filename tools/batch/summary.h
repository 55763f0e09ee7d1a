#pragma once
// The batch's record for scripts (summary.json) and for people (report.html), and what the next
// run with --update learns from it.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_run.h"

namespace morvane::batch {

struct BatchReport {
  std::string version;
  std::string started;                    // when the batch began, "2026-12-21 18:16:05 UTC"
  std::vector<std::string> command_line;  // as given, the program's name first
  const BatchSettings* settings = nullptr;
  std::filesystem::path levels_dir, out_dir;  // absolute
  bool interrupted = false;
  const BatchRun* run = nullptr;
};

// The summary as JSON text (UTF-8; invalid bytes of names and lines become U+FFFD). It holds the
// levels that finished (all of them unless interrupted), each with what it was made from.
std::string SummaryJson(const BatchReport& report);

// What a level's outputs are made with besides its inputs: the same for every level of a run.
std::string MadeWith(const std::string& version, const BatchSettings& s);

// The levels of an earlier summary that can stand as they are: made with `made_with` from the
// same inputs, not failed, and with every wanted output still in the folder. By name.
std::map<std::string, LevelResult> UpToDate(const std::string& summary_text,
                                            const std::string& made_with,
                                            const std::vector<LevelFolder>& levels,
                                            const BatchSettings& s);

// The report page. Its links are relative to `page_dir`, the folder the page is written to.
std::string ReportHtml(const BatchReport& report, const std::filesystem::path& page_dir);

// The order of the report's cards by default: failed, then with warnings, then ok, each by name.
std::vector<size_t> DefaultOrder(const std::vector<LevelResult>& results);

}  // namespace morvane::batch
