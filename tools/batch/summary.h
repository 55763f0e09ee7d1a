#pragma once
// The batch's record for scripts (summary.json) and for people (report.html).
#include <filesystem>
#include <string>

#include "batch/batch_run.h"

namespace morvane::batch {

struct BatchReport {
  std::string version;
  int mode = 1;
  int jobs = 1;
  bool glb = false, preview = false;
  std::filesystem::path levels_dir, out_dir;  // absolute
  const BatchRun* run = nullptr;
};

// The summary as JSON text (UTF-8; invalid bytes of names and lines become U+FFFD).
std::string SummaryJson(const BatchReport& report);

// The report page. Its links are relative to `page_dir`, the folder the page is written to.
std::string ReportHtml(const BatchReport& report, const std::filesystem::path& page_dir);

// The order of the report's cards by default: failed, then with warnings, then ok, each by name.
std::vector<size_t> DefaultOrder(const std::vector<LevelResult>& results);

}  // namespace morvane::batch
