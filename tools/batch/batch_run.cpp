#include "batch/batch_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <system_error>

#include "batch/paths.h"
#include "batch/text.h"
#include "batch/write_file.h"
#include "platform/file_input.h"
#include "platform/process.h"

namespace morvane::batch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What a child's standard error or an exporter's messages may add to a level's error line.
constexpr size_t kMessageBytes = 64 * 1024;

std::string ReadText(const std::string& path, size_t limit = SIZE_MAX) {
  FileBytes f;
  if (!ReadWholeFile(path, f)) return "";
  return std::string(reinterpret_cast<const char*>(f.data), std::min(f.size, limit));
}

std::string FirstLine(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimLine(text.substr(at, end - at));
    if (!line.empty()) return std::string(line);
    at = end + 1;
  }
  return "";
}

// Looked up first: removing a name that is not there still locks its folder for writing, which
// the programs running beside the batch wait for when they create and rename their files there.
void RemoveQuietly(const fs::path& p) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(p, ec))) fs::remove(p, ec);
}

// Every occurrence of `from` in text replaced by `to`.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  bool changed = false;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    changed = true;
  }
  return changed;
}

bool Completed(ChildEnd end) {
  return end.signal == 0 && (end.status == 0 || end.status == 2);
}

// One level on its way through its steps.
struct Job {
  size_t index = 0;
  size_t step = kConvertStep;
  Clock::time_point start;
  std::vector<fs::path> finals;  // per step
  std::vector<fs::path> staged;  // per step
  fs::path log, failed_log, staged_log, messages;
  fs::path exporter_out;  // what an exporter says on standard output, not kept

  // The trace and the messages name the staged files; the user is shown the final ones. A
  // program may show a name with its control characters escaped, as the batch does.
  std::string Unstaged(std::string text) const {
    for (size_t k = 0; k < finals.size(); ++k) {
      std::string from = TextOf(staged[k]), to = TextOf(finals[k]);
      ReplaceAll(text, from, to);
      if (Printable(from) != from) ReplaceAll(text, Printable(from), Printable(to));
    }
    return text;
  }
  void RemoveStaged() const {
    for (const fs::path& p : staged) RemoveQuietly(p);
    RemoveQuietly(staged_log);
    RemoveQuietly(messages);
    RemoveQuietly(exporter_out);
  }
};

class Runner {
 public:
  Runner(const BatchSettings& s, std::vector<LevelResult> results, const std::vector<bool>& convert,
         const BatchEvents& ev)
      : s_(s), convert_(convert), ev_(ev) {
    run_.results = std::move(results);
    for (size_t i = 0; i < convert_.size(); ++i) progress_.total += convert_[i] ? 1 : 0;
  }

  BatchRun Run() {
    start_ = Clock::now();
    while (PendingInterrupt() == 0 && (Pending() || !active_.empty())) {
      StartPending();
      if (active_.empty()) continue;
      for (const EndedChild& e : WaitForChildren(children_, ev_.tick_ms > 0 ? ev_.tick_ms : -1)) {
        ended_.push_back({active_[e.index].index, e.end});
      }
      Reap();
      if (ev_.tick && ev_.tick_ms > 0) ev_.tick(Progress());
    }
    if (PendingInterrupt() != 0) Abandon(PendingInterrupt());
    std::error_code ec;
    // Ours alone (our process id is in the name), and what an ended child left there is half made.
    for (const fs::path& folder : staging_) fs::remove_all(folder, ec);
    run_.seconds = Seconds(start_);
    run_.finished = progress_.done;
    return std::move(run_);
  }

 private:
  static double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }

  BatchProgress Progress() {
    progress_.running = active_.size();
    progress_.elapsed = Seconds(start_);
    return progress_;
  }

  bool Pending() {
    while (next_ < convert_.size() && !convert_[next_]) ++next_;
    return next_ < convert_.size();
  }

  // Levels waiting, started while fewer than `jobs` are in progress (each has one process).
  void StartPending() {
    size_t jobs = s_.jobs < 1 ? 1 : static_cast<size_t>(s_.jobs);
    while (PendingInterrupt() == 0 && Pending() && active_.size() < jobs) StartLevel(next_++);
  }

  // The next wanted step after `step`, kStepCount when none is left.
  size_t NextStep(size_t step) const {
    for (size_t k = step + 1; k < kStepCount; ++k) {
      if (s_.wanted[k]) return k;
    }
    return kStepCount;
  }

  // Handles the children that ended, each by its level's number (their places in active_ move).
  void Reap() {
    std::vector<std::pair<size_t, ChildEnd>> ended = std::move(ended_);
    ended_.clear();
    for (auto& [index, end] : ended) {
      size_t at = 0;
      while (at < active_.size() && active_[at].index != index) ++at;
      if (at == active_.size()) continue;
      Job job = std::move(active_[at]);
      active_.erase(active_.begin() + static_cast<ptrdiff_t>(at));
      children_.erase(children_.begin() + static_cast<ptrdiff_t>(at));
      OnExit(job, end);
    }
  }

  void Finish(Job& job) {
    LevelResult& r = run_.results[job.index];
    r.seconds = Seconds(job.start);
    r.finished = true;
    ++progress_.done;
    if (r.outcome == Outcome::kWarnings) ++progress_.warnings;
    if (r.outcome == Outcome::kFailed) ++progress_.failed;
    if (ev_.level_done) ev_.level_done(r, Progress());
  }

  void Fail(Job& job, const std::string& step, const std::string& why) {
    LevelResult& r = run_.results[job.index];
    r.outcome = Outcome::kFailed;
    r.failed_step = step;
    r.first_line = why;
  }

  // A level that could not get as far as its programs, or whose files could not be moved in.
  void FailEarly(Job& job, const std::string& why) {
    Fail(job, "morvane-batch", why);
    job.RemoveStaged();
    Finish(job);
  }

  void StartStep(Job job) {
    const StepSpec& step = kSteps[job.step];
    bool converting = job.step == kConvertStep;
    StepFiles files{TextOf(job.staged[kConvertStep]), TextOf(job.staged[job.step])};
    // An exporter's standard error is its messages; its standard output only says what it did.
    ChildCommand command{
        s_.programs[job.step], step.args(s_, files),
        converting ? TextOf(run_.results[job.index].level.dir) : TextOf(s_.out_dir),
        converting ? TextOf(job.staged_log) : TextOf(job.exporter_out), TextOf(job.messages)};
    ChildProcess child;
    std::string error;
    if (!StartChild(command, child, error)) {
      FailEarly(job, error);
      return;
    }
    active_.push_back(std::move(job));
    children_.push_back(child);
  }

  void StartLevel(size_t index) {
    Job job;
    job.index = index;
    job.start = Clock::now();
    const std::string& name = run_.results[index].level.name;
    run_.results[index].made.assign(kStepCount, false);
    for (size_t k = 0; k < kStepCount; ++k) {
      job.finals.push_back(OutputOf(s_.out_dir, name, kSteps[k].suffix));
      job.staged.push_back(StagedName(job.finals.back()));
    }
    job.log = OutputOf(s_.out_dir, name, kLogSuffix);
    job.failed_log = OutputOf(s_.out_dir, name, kFailedLogSuffix);
    job.staged_log = StagedName(job.log);
    job.messages = StagedName(OutputOf(s_.out_dir, name, ".messages"));
    job.exporter_out = StagedName(OutputOf(s_.out_dir, name, ".output"));
    fs::path staging = job.staged_log.parent_path();
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) {
      FailEarly(job, "cannot create folder '" + TextOf(staging) + "': " + ec.message());
      return;
    }
    staging_.insert(staging);
    StartStep(std::move(job));
  }

  // The trace as the user would have it from morvane run with the final destination.
  TraceFindings ReadTrace(Job& job, LevelResult& r) {
    std::string trace = ReadText(TextOf(job.staged_log));
    std::string shown = job.Unstaged(trace);
    if (shown != trace) {
      std::string error;
      if (!WriteAtomically(job.staged_log, shown, error)) Fail(job, "morvane-batch", error);
    }
    TraceFindings f = ScanTrace(shown);
    r.warning_count = f.warning_count;
    r.warnings = f.warnings;
    r.objects_read = f.objects_listed;
    return f;
  }

  std::string WhyFailed(ChildEnd end, const TraceFindings& f, const std::string& messages) {
    if (end.signal != 0) return SignalText(end.signal);
    if (!f.first_error.empty()) return f.first_error;
    if (std::string first = FirstLine(messages); !first.empty()) return first;
    if (!f.last_line.empty()) return f.last_line;
    return "exit status " + std::to_string(end.status);
  }

  void OnExit(Job& job, ChildEnd end) {
    std::string messages = job.Unstaged(ReadText(TextOf(job.messages), kMessageBytes));
    RemoveQuietly(job.messages);
    RemoveQuietly(job.exporter_out);
    LevelResult& r = run_.results[job.index];
    const char* program = kSteps[job.step].program;
    if (job.step == kConvertStep) {
      r.exit_status = end.status;
      r.signal = end.signal;
      TraceFindings f = ReadTrace(job, r);
      if (!Completed(end)) {
        Fail(job, program, WhyFailed(end, f, messages));
        return KeepFailedTrace(job);
      }
      if (r.outcome == Outcome::kFailed && !r.failed_step.empty()) return KeepFailedTrace(job);
      r.outcome = (end.status == 2 || r.warning_count > 0) ? Outcome::kWarnings : Outcome::kOk;
      if (!r.warnings.empty()) r.first_line = r.warnings.front().line;
      r.counts = CountModelFile(TextOf(job.staged[kConvertStep]));
    } else if (!Completed(end)) {
      r.signal = end.signal;
      TraceFindings f = ScanTrace(messages);
      std::string why = end.signal != 0 ? SignalText(end.signal) : f.first_error;
      if (why.empty()) why = FirstLine(messages);
      if (why.empty()) why = "exit status " + std::to_string(end.status);
      // The tools' own messages already begin with their name.
      std::string named = std::string(program) + ": ";
      Fail(job, program, why.starts_with(named) ? why : named + why);
      return KeepFailedTrace(job);
    } else if (end.status == 2) {
      // Done, with something worth reading (a texture not found, an unfinished picture).
      r.outcome = Outcome::kWarnings;
      if (r.first_line.empty()) r.first_line = FirstLine(messages);
    }
    job.step = NextStep(job.step);
    if (job.step < kStepCount) return StartStep(std::move(job));
    Commit(job);
  }

  // The trace of a failed run goes to NAME.failed.log; every other file stays as it was.
  void KeepFailedTrace(Job& job) {
    std::error_code ec;
    fs::rename(job.staged_log, job.failed_log, ec);
    if (!ec) run_.results[job.index].new_failed_log = true;
    job.RemoveStaged();
    Finish(job);
  }

  // The level's new files move in together; an output not asked for this time goes, since it
  // would describe another model. Interrupts wait: they only set a flag.
  void Commit(Job& job) {
    LevelResult& r = run_.results[job.index];
    std::error_code ec;
    auto move = [&](const fs::path& from, const fs::path& to) {
      fs::rename(from, to, ec);
      if (ec) {
        Fail(job, "morvane-batch",
             "cannot rename '" + TextOf(from) + "' to '" + TextOf(to) + "': " + ec.message());
      }
      return !ec;
    };
    for (size_t k = 0; k < kStepCount && !ec; ++k) {
      if (s_.wanted[k]) {
        r.made[k] = move(job.staged[k], job.finals[k]);
      } else {
        RemoveQuietly(job.finals[k]);
      }
    }
    if (!ec) r.new_log = move(job.staged_log, job.log);
    if (!ec) RemoveQuietly(job.failed_log);
    job.RemoveStaged();
    Finish(job);
  }

  // Ends the running children and removes what they left half made.
  void Abandon(int interrupt) {
    for (size_t i = 0; i < active_.size(); ++i) {
      EndChild(children_[i]);
      active_[i].RemoveStaged();
    }
    active_.clear();
    children_.clear();
    run_.interrupted_by = interrupt;
  }

  const BatchSettings& s_;
  const std::vector<bool>& convert_;
  const BatchEvents& ev_;
  BatchRun run_;
  BatchProgress progress_;
  Clock::time_point start_;
  std::vector<Job> active_;             // the levels running, each with one child
  std::vector<ChildProcess> children_;  // the same order
  std::vector<std::pair<size_t, ChildEnd>> ended_;
  size_t next_ = 0;             // the first level not started
  std::set<fs::path> staging_;  // the folders made for new files, removed at the end
};

}  // namespace

const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::kOk:
      return "ok";
    case Outcome::kWarnings:
      return "warnings";
    case Outcome::kFailed:
      return "failed";
  }
  return "failed";
}

fs::path OutputOf(const fs::path& out_dir, const std::string& name, const char* suffix) {
  return PathOf(TextOf(out_dir / PathOf(name)) + suffix);
}

fs::path StagedName(const fs::path& final_path) {
  return final_path.parent_path() / (kStagingPrefix + std::to_string(OwnProcessId())) /
         final_path.filename();
}

BatchRun RunBatch(const BatchSettings& settings, std::vector<LevelResult> results,
                  const std::vector<bool>& convert, const BatchEvents& events) {
  return Runner(settings, std::move(results), convert, events).Run();
}

}  // namespace morvane::batch
