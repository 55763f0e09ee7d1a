#include "batch/batch_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <system_error>

#include "batch/child_process.h"
#include "batch/trace_scan.h"

namespace morvane::batch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What a child's standard error or an exporter's messages may add to a level's error line.
constexpr size_t kMessageBytes = 64 * 1024;

// The signal handlers' way into the loop: one byte per signal, the signal number.
int g_wake[2] = {-1, -1};

void OnSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  (void)!write(g_wake[1], &b, 1);
  errno = saved;
}

class SignalScope {
 public:
  SignalScope() {
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    for (size_t k = 0; k < kCount; ++k) sigaction(kSignals[k], &sa, &old_[k]);
  }
  ~SignalScope() {
    for (size_t k = 0; k < kCount; ++k) sigaction(kSignals[k], &old_[k], nullptr);
    for (int& fd : g_wake) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  static constexpr int kSignals[] = {SIGCHLD, SIGINT, SIGTERM, SIGHUP};
  static constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];
  struct sigaction old_[kCount];
};

std::string ReadWhole(const fs::path& p) {
  std::string out;
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      ssize_t n = read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
  }
  close(fd);
  return out;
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
  struct stat st;
  if (lstat(p.c_str(), &st) == 0) unlink(p.c_str());
}

enum class Step { kConvert, kGlb, kPng };

struct Job {
  size_t index = 0;
  Step step = Step::kConvert;
  pid_t pid = -1;
  int err_fd = -1;  // the running step's standard error (and the exporters' messages)
  Clock::time_point start;
  LevelOutputs out;
  fs::path tmp_log, tmp_glb, tmp_png;
};

class Runner {
 public:
  Runner(const BatchSettings& s, const std::vector<LevelFolder>& levels, const BatchEvents& ev)
      : s_(s), levels_(levels), ev_(ev), suffix_(".tmp-" + std::to_string(getpid())) {
    run_.results.resize(levels.size());
    progress_.total = levels.size();
    for (size_t i = 0; i < levels.size(); ++i) run_.results[i].level = levels[i];
  }

  BatchRun Run() {
    SignalScope signals;
    start_ = Clock::now();
    while (!interrupted_ && (next_ < levels_.size() || !active_.empty())) {
      StartPending();
      if (active_.empty()) continue;
      Wait(ev_.tick_ms > 0 ? ev_.tick_ms : -1);
      Reap();
      if (ev_.tick && ev_.tick_ms > 0) ev_.tick(Progress());
    }
    if (interrupted_) Abandon();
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

  void Wait(int timeout_ms) {
    if (g_wake[0] < 0) {
      // No pipe for the handlers: look for ended children now and then.
      poll(nullptr, 0, timeout_ms < 0 || timeout_ms > 20 ? 20 : timeout_ms);
      return;
    }
    pollfd p{g_wake[0], POLLIN, 0};
    int n = poll(&p, 1, timeout_ms);
    if (n <= 0) return;
    unsigned char buf[64];
    ssize_t got;
    while ((got = read(g_wake[0], buf, sizeof buf)) > 0) {
      for (ssize_t k = 0; k < got; ++k) {
        if (buf[k] != SIGCHLD && !interrupted_) interrupted_ = buf[k];
      }
    }
  }

  // Levels waiting, started while fewer than `jobs` are in progress (each has one process).
  void StartPending() {
    size_t jobs = s_.jobs < 1 ? 1 : static_cast<size_t>(s_.jobs);
    while (!interrupted_ && next_ < levels_.size() && active_.size() < jobs) StartLevel(next_++);
  }

  static bool Completed(ChildEnd end) {
    return end.signal == 0 && (end.status == 0 || end.status == 2);
  }

  // Whether the step that ended was its level's last, so that the next level can start before
  // this one's trace is read and its files are moved.
  bool EndsLevel(const Job& job, ChildEnd end) const {
    switch (job.step) {
      case Step::kConvert:
        return !Completed(end) || (!s_.glb && !s_.preview);
      case Step::kGlb:
        return end.signal != 0 || end.status != 0 || !s_.preview;
      case Step::kPng:
        return true;
    }
    return true;
  }

  void Reap() {
    for (;;) {
      int ws = 0;
      pid_t pid = waitpid(-1, &ws, WNOHANG);
      if (pid < 0 && errno == EINTR) continue;
      if (pid <= 0) return;
      auto it = active_.find(pid);
      if (it == active_.end()) continue;
      Job job = std::move(it->second);
      active_.erase(it);
      ChildEnd end = DescribeWait(ws);
      if (EndsLevel(job, end)) StartPending();
      OnExit(job, end);
    }
  }

  void Finish(Job& job) {
    LevelResult& r = run_.results[job.index];
    r.seconds = Seconds(job.start);
    ++progress_.done;
    if (r.outcome == Outcome::kWarnings) ++progress_.warnings;
    if (r.outcome == Outcome::kFailed) ++progress_.failed;
    if (ev_.level_done) ev_.level_done(r, Progress());
  }

  // A level that could not get as far as its programs.
  void FailEarly(Job& job, const std::string& why) {
    LevelResult& r = run_.results[job.index];
    r.outcome = Outcome::kFailed;
    r.failed_step = "morvane-batch";
    r.first_line = why;
    // A later step may fail to start after an earlier one made its file.
    RemoveQuietly(job.tmp_log);
    RemoveQuietly(job.tmp_glb);
    RemoveQuietly(job.tmp_png);
    Finish(job);
  }

  bool Launch(Job& job, const std::string& exe, std::vector<std::string> args, int out_fd,
              const std::string& cwd) {
    ChildCommand command{exe, std::move(args), cwd, out_fd, job.err_fd};
    std::string error;
    job.pid = StartChild(command, error);
    if (job.pid < 0) {
      FailEarly(job, error);
      return false;
    }
    pid_t pid = job.pid;
    active_.emplace(pid, std::move(job));
    return true;
  }

  void StartLevel(size_t index) {
    Job job;
    job.index = index;
    job.start = Clock::now();
    const LevelFolder& lf = levels_[index];
    job.out = OutputsOf(s_.out_dir, lf.name);
    job.tmp_log = job.out.log.string() + suffix_;
    job.tmp_glb = job.out.glb.string() + suffix_;
    job.tmp_png = job.out.png.string() + suffix_;
    std::error_code ec;
    fs::create_directories(job.out.ogf.parent_path(), ec);
    if (ec) {
      FailEarly(job, "cannot create folder '" + job.out.ogf.parent_path().string() +
                         "': " + ec.message());
      return;
    }
    int log_fd = open(job.tmp_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (log_fd < 0) {
      FailEarly(job, "cannot create '" + job.tmp_log.string() + "': " + std::strerror(errno));
      return;
    }
    job.err_fd = AnonymousFile("morvane-stderr");
    bool started = Launch(job, s_.morvane, {std::to_string(s_.mode), job.out.ogf.string()}, log_fd,
                          lf.dir.string());
    close(log_fd);
    if (!started && job.err_fd >= 0) close(job.err_fd);
  }

  // Starts the next step after `done`, or commits the level when none is left.
  void Next(Job& job, Step done) {
    if (done == Step::kConvert && s_.glb) {
      StartExtra(job, Step::kGlb);
    } else if (done != Step::kPng && s_.preview) {
      StartExtra(job, Step::kPng);
    } else {
      Commit(job);
    }
  }

  void StartExtra(Job& job, Step step) {
    job.step = step;
    job.err_fd = AnonymousFile(step == Step::kGlb ? "ogf2gltf-output" : "ogf2png-output");
    std::vector<std::string> args;
    const std::string* exe;
    if (step == Step::kGlb) {
      exe = &s_.ogf2gltf;
      args = {job.out.ogf.string(), job.tmp_glb.string()};
    } else {
      exe = &s_.ogf2png;
      args = {job.out.ogf.string(), job.tmp_png.string()};
    }
    int fd = job.err_fd;
    if (!Launch(job, *exe, std::move(args), fd, s_.out_dir.string()) && fd >= 0) close(fd);
  }

  void OnExit(Job& job, ChildEnd end) {
    std::string messages;
    if (job.err_fd >= 0) {
      messages = ReadStart(job.err_fd, kMessageBytes);
      close(job.err_fd);
      job.err_fd = -1;
    }
    LevelResult& r = run_.results[job.index];
    if (job.step == Step::kConvert) {
      r.exit_status = end.status;
      r.signal = end.signal;
      TraceFindings f = ScanTrace(ReadWhole(job.tmp_log));
      r.warning_count = f.warning_count;
      r.warnings = std::move(f.warnings);
      if (!Completed(end)) {
        r.outcome = Outcome::kFailed;
        r.failed_step = "morvane";
        if (end.signal != 0) {
          r.first_line = SignalText(end.signal);
        } else if (!f.first_error.empty()) {
          r.first_line = f.first_error;
        } else if (std::string first = FirstLine(messages); !first.empty()) {
          r.first_line = first;
        } else if (!f.last_line.empty()) {
          r.first_line = f.last_line;
        } else {
          r.first_line = "exit status " + std::to_string(end.status);
        }
        KeepFailedTrace(job);
        Finish(job);
        return;
      }
      r.outcome = (end.status == 2 || r.warning_count > 0) ? Outcome::kWarnings : Outcome::kOk;
      if (!r.warnings.empty()) r.first_line = r.warnings.front();
      r.counts = CountModelFile(job.out.ogf.string());
      Next(job, Step::kConvert);
      return;
    }
    const char* tool = job.step == Step::kGlb ? "ogf2gltf" : "ogf2png";
    if (end.signal != 0 || end.status != 0) {
      r.outcome = Outcome::kFailed;
      r.failed_step = tool;
      r.signal = end.signal;
      std::string why;
      if (end.signal != 0) {
        why = SignalText(end.signal);
      } else {
        TraceFindings f = ScanTrace(messages);
        why = !f.first_error.empty() ? f.first_error : FirstLine(messages);
        if (why.empty()) why = "exit status " + std::to_string(end.status);
      }
      r.first_line = std::string(tool) + ": " + why;
      RemoveQuietly(job.tmp_glb);
      RemoveQuietly(job.tmp_png);
      KeepFailedTrace(job);
      Finish(job);
      return;
    }
    Next(job, job.step);
  }

  // The trace of a failed run goes to NAME.failed.log; NAME.log stays as it was.
  void KeepFailedTrace(Job& job) {
    std::error_code ec;
    fs::rename(job.tmp_log, job.out.failed_log, ec);
    if (ec) {
      RemoveQuietly(job.tmp_log);
    } else {
      run_.results[job.index].new_failed_log = true;
    }
  }

  void Commit(Job& job) {
    LevelResult& r = run_.results[job.index];
    std::error_code ec;
    auto move = [&](const fs::path& from, const fs::path& to, bool& flag) {
      if (ec) return;
      fs::rename(from, to, ec);
      if (ec) {
        r.outcome = Outcome::kFailed;
        r.failed_step = "morvane-batch";
        r.first_line =
            "cannot rename '" + from.string() + "' to '" + to.string() + "': " + ec.message();
      } else {
        flag = true;
      }
    };
    move(job.tmp_log, job.out.log, r.new_log);
    if (s_.glb) move(job.tmp_glb, job.out.glb, r.new_glb);
    if (s_.preview) move(job.tmp_png, job.out.png, r.new_png);
    RemoveQuietly(job.tmp_log);
    RemoveQuietly(job.tmp_glb);
    RemoveQuietly(job.tmp_png);
    if (!ec) RemoveQuietly(job.out.failed_log);
    Finish(job);
  }

  // Ends the running children and removes what they left half made.
  void Abandon() {
    for (auto& [pid, job] : active_) kill(pid, SIGTERM);
    for (auto& [pid, job] : active_) {
      int ws;
      while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
      }
      if (job.err_fd >= 0) close(job.err_fd);
      RemoveQuietly(job.tmp_log);
      RemoveQuietly(job.tmp_glb);
      RemoveQuietly(job.tmp_png);
    }
    active_.clear();
    run_.interrupted_by = interrupted_;
  }

  const BatchSettings& s_;
  const std::vector<LevelFolder>& levels_;
  const BatchEvents& ev_;
  std::string suffix_;
  BatchRun run_;
  BatchProgress progress_;
  Clock::time_point start_;
  std::map<pid_t, Job> active_;
  size_t next_ = 0;  // the first level not started
  int interrupted_ = 0;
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

LevelOutputs OutputsOf(const fs::path& out_dir, const std::string& name) {
  std::string base = (out_dir / fs::path(name)).string();
  return LevelOutputs{base + ".ogf", base + ".log", base + ".failed.log", base + ".glb",
                      base + ".png"};
}

BatchRun RunBatch(const BatchSettings& settings, const std::vector<LevelFolder>& levels,
                  const BatchEvents& events) {
  return Runner(settings, levels, events).Run();
}

}  // namespace morvane::batch
