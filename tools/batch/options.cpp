/*
 * Turns the command line into a filled BatchOptions, or into a status to end with at once.
 * ParseOptions binds the options to the fields of opts, lets CLI11 parse, checks by hand what
 * CLI11 was not asked to check, and then settles the steps and the number of jobs. An early return
 * of 0 or 1 can leave opts partly filled, so a caller may use it only after -1.
 */
#include "batch/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <deque>

#include "app/version.h"
#include "batch/steps.h"
#include "batch/text.h"
#include "platform/parallel_for.h"

namespace morvane::batch {

namespace {

constexpr const char* kDescription =
    "Converts every level found at or below LEVELS_DIR (each folder holding a file named "
    "`level`, in any letter case) as `morvane MODE` does in that folder: the model goes to "
    "OUT_DIR/<relative path>.ogf and the trace to OUT_DIR/<relative path>.log. A level's new "
    "files replace its old ones together, once all of them are made.";

// The first three must agree with what BatchStatus returns. 130 and 143 are the shell's 128 plus
// the signal's number: 2 for SIGINT, 15 for SIGTERM.
constexpr const char* kStatusTable =
    "Exit status:\n"
    "  0  done: every level converted cleanly\n"
    "  2  done: some levels have warnings worth reading, none failed\n"
    "  1  not done: a level failed, or an argument, the output folder or the summary was wrong\n"
    "  130, 143  interrupted (SIGINT, SIGTERM); the summary and the report hold the levels "
    "finished";

int Wrong(std::FILE* err, const std::string& what) {
  std::fprintf(err, "morvane-batch: %s\n%s\n", Printable(what).c_str(), kUsageHint);
  return 1;
}

// A whole number in [lo, hi], or false.
bool WholeNumber(const std::string& text, int lo, int hi, int& value) {
  // from_chars takes neither leading blanks nor a plus sign and reports overflow through ec; p ==
  // end refuses a tail, as in "3x". A number outside [lo, hi] is already stored in value when this
  // returns false, so a caller has to give up on false.
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && !text.empty() && value >= lo && value <= hi;
}

}  // namespace

int ParseOptions(const std::vector<std::string>& args, BatchOptions& opts, std::FILE* out,
                 std::FILE* err) {
  CLI::App app(kDescription, "morvane-batch");
  app.footer(kStatusTable);
  app.set_version_flag("--version", std::string("morvane-batch ") + MORVANE_VERSION);
  app.add_option("LEVELS_DIR", opts.levels_dir, "folder searched for levels")
      ->required()
      ->type_name("");
  app.add_option("OUT_DIR", opts.out_dir, "folder for the outputs (created when missing)")
      ->required()
      ->type_name("");
  // Taken as text, so that WholeNumber judges them and the errors below can quote what was typed.
  std::string mode, jobs;
  app.add_option("-m,--mode", mode, "conversion mode, 0 to 7, as morvane's (default 1)")
      ->type_name("MODE");
  app.add_option("-j,--jobs", jobs, "levels converted at once (default: the number of cores)")
      ->type_name("N");
  // Each output beyond the model is asked for by its own option, as its step says.
  std::deque<bool> wanted(kStepCount, false);
  // CLI11 holds a reference to each flag's bool until it parses, so the elements must be real
  // bools that stay in place; a vector of bool has none to refer to. A step without an option gets
  // no flag and stays false.
  for (size_t k = 0; k < kStepCount; ++k) {
    if (kSteps[k].option) app.add_flag(kSteps[k].option, wanted[k], kSteps[k].help);
  }
  // Without allow_extra_args(false) the option would go on taking words, and "--textures T LEVELS
  // OUT" would lose both folders to it.
  app.add_option("--textures", opts.textures,
                 "a folder of the models' textures, passed on to the exporters (may be given "
                 "more than once; searched in order)")
      ->type_name("DIR")
      ->allow_extra_args(false);
  app.add_option("--morvane", opts.morvane,
                 "the converter to run (default: the morvane beside morvane-batch, else on PATH)")
      ->type_name("PATH");
  app.add_flag("-u,--update", opts.update,
               "convert only the levels whose inputs or options changed since their outputs "
               "were made (as the summary recorded them)");
  app.add_option("--report", opts.report, "the report page (default OUT_DIR/report.html)")
      ->type_name("FILE");
  app.add_option("--json", opts.json,
                 "the summary for scripts (default OUT_DIR/summary.json; - for standard output)")
      ->type_name("FILE");
  app.add_flag("-q,--quiet", opts.quiet, "no progress and no table");
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
  try {
    // The help and version exceptions derive from ParseError, so they are caught ahead of it; the
    // other way round, --help would end as a wrong argument.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "morvane-batch %s\n", MORVANE_VERSION);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    return Wrong(err, what);
  }
  if (app.count("--mode") > 0 && !WholeNumber(mode, 0, 7, opts.mode)) {
    return Wrong(err, "--mode is 0 to 7 (a dump, 8 and up, writes no model), not '" + mode + "'");
  }
  // An explicit 0 is refused, because 0 in opts.jobs stands for "not given" further down.
  if (app.count("--jobs") > 0 && !WholeNumber(jobs, 1, 1 << 16, opts.jobs)) {
    return Wrong(err, "--jobs is a number of levels at once, 1 or more, not '" + jobs + "'");
  }
  // An empty report, json or morvane means the default, so only the count tells an empty value
  // that was given from an option left out.
  if (opts.report.empty() && app.count("--report") > 0)
    return Wrong(err, "--report needs a file name");
  if (opts.json.empty() && app.count("--json") > 0) return Wrong(err, "--json needs a file name");
  if (app.count("--morvane") > 0 && opts.morvane.empty())
    return Wrong(err, "--morvane needs a program");
  for (const std::string& dir : opts.textures) {
    if (dir.empty()) return Wrong(err, "--textures needs a folder");
  }
  if (opts.update && opts.json == kStandardOutput) {
    return Wrong(err, "--update reads the summary of the last run, so it needs --json FILE, not -");
  }
  opts.steps.assign(wanted.begin(), wanted.end());
  // Set after the flags are copied, so that the conversion is on whatever they said.
  opts.steps[kConvertStep] = true;
  if (opts.jobs == 0) opts.jobs = static_cast<int>(WorkerThreads());
  return -1;
}

}  // namespace morvane::batch
