// A person at a terminal: Escape at a key wait ends the waits for the rest of the run, any other
// key (an arrow too) goes on, and the first wait says so once on standard error when that is a
// terminal. Standard output, the trace, is the same as without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "levelkit/level_builder.h"
#include "support/test_support.h"

namespace morvane {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempFolder;

constexpr const char* kWarning = "ERR: compressed block.\n";
constexpr const char* kHint = "(a key goes on, Esc stops waiting)";

// Three compressed chunks: three key waits.
void WriteLevel(const TempFolder& dir) {
  levelkit::LevelBuilder level;
  level.Version(12).Shaders({"sh/tex"});
  for (int i = 0; i < 3; ++i) level.RawBytes(levelkit::EncodeChunk(0x77, {1, 2}, 0x8000));
  level.WriteTo(dir);
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Everything that is there to read now, without waiting.
void Take(int fd, std::string& into) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<size_t>(n));
  }
}

// morvane 8 with a pseudo-terminal as standard input, and as standard error when asked.
class Session {
 public:
  Session(const TempFolder& dir, bool stderr_terminal) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    int out[2], err[2];
    if (slave_ < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::string folder = dir.path().string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(slave_, 0);
      dup2(out[1], 1);
      dup2(stderr_terminal ? slave_ : err[1], 2);
      if (chdir(folder.c_str()) != 0) _exit(126);
      execl(MORVANE_EXE, MORVANE_EXE, "8", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Session() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, out_, err_}) {
      if (fd >= 0) close(fd);
    }
  }
  bool started() const { return pid_ > 0; }

  // Waits until the trace holds `warnings` warnings and the program reads the terminal without
  // echo, then presses `keys`; false when that does not come.
  bool PressAtWait(size_t warnings, const std::string& keys) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      Take(out_, trace_);
      termios t;
      if (Count(trace_, kWarning) >= warnings && tcgetattr(slave_, &t) == 0 &&
          !(t.c_lflag & ICANON)) {
        return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The exit status once the program has ended by itself, or -1 when it still waits for a key.
  int Finish() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      Take(out_, trace_);
      Take(err_, err_text_);
      Take(master_, terminal_);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        Take(out_, trace_);
        Take(err_, err_text_);
        Take(master_, terminal_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }

  const std::string& trace() const { return trace_; }
  const std::string& err() const { return err_text_; }
  const std::string& terminal() const { return terminal_; }

 private:
  int master_ = -1, slave_ = -1, out_ = -1, err_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string trace_, err_text_, terminal_;
};

TEST(Terminal, EscapeEndsTheKeyWaitsAndOtherKeysGoOn) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // pressed at the first waits, in turn
    bool stderr_terminal;
  };
  const Case cases[] = {
      {"escape_at_the_first", {"\x1b"}, true},
      {"a_key_then_escape", {"x", "\x1b"}, true},
      {"an_arrow_is_a_key", {"\x1b[A", "\x1b"}, true},
      {"keys_at_every_wait", {"a", "b", "c"}, true},
      {"standard_error_no_terminal", {"x", "\x1b"}, false},
  };
  TempFolder plain_dir;
  WriteLevel(plain_dir);
  RunResult plain = RunProgram(plain_dir, {"8"});  // no terminal: no wait
  ASSERT_EQ(plain.status, 2) << plain;
  ASSERT_EQ(Count(plain.out, kWarning), 3u) << plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteLevel(dir);
    Session s(dir, c.stderr_terminal);
    if (!s.started()) GTEST_SKIP() << "no pseudo-terminal here";
    for (size_t i = 0; i < c.keys.size(); ++i) {
      ASSERT_TRUE(s.PressAtWait(i + 1, c.keys[i])) << "no wait " << i + 1 << "\n" << s.trace();
    }
    EXPECT_EQ(s.Finish(), 2) << "the run still waits for a key\n" << s.trace();
    EXPECT_EQ(s.trace(), plain.out);
    EXPECT_EQ(Count(s.terminal(), kHint), c.stderr_terminal ? 1u : 0u) << s.terminal();
    EXPECT_EQ(s.err(), "");
  }
}

}  // namespace
}  // namespace morvane
