// The key wait: one key without echo on a terminal, nothing at all otherwise.
#include "platform/key_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using morvane::WaitForKey;

// Puts `fd` (or nothing, for -1) on standard input for the scope, then puts the original back.
class StdinAs {
 public:
  explicit StdinAs(int fd) : saved_(dup(STDIN_FILENO)) {
    if (fd >= 0) {
      dup2(fd, STDIN_FILENO);
    } else {
      close(STDIN_FILENO);
    }
  }
  ~StdinAs() {
    if (saved_ >= 0) {
      dup2(saved_, STDIN_FILENO);
      close(saved_);
    } else {
      close(STDIN_FILENO);
    }
  }

 private:
  int saved_;
};

TEST(WaitForKey, ReturnsAtOnceWhenStandardInputIsClosed) {
  StdinAs none(-1);
  WaitForKey(stdout, true);
  SUCCEED();
}

TEST(WaitForKey, LeavesAPipeUnreadWhenStandardInputIsNoTerminal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "k", 1), 1);
  {
    StdinAs in(p[0]);
    WaitForKey(stdout, true);  // the write end stays open: a read would block
  }
  char c = 0;
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(p[0], &c, 1), 1) << "the key wait read from a pipe";
  EXPECT_EQ(c, 'k');
  close(p[0]);
  close(p[1]);
}

struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool ok() const { return slave >= 0; }
};

TEST(WaitForKey, DisabledWaitReadsNothingEvenOnATerminal) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  {
    StdinAs in(pty.slave);
    WaitForKey(stdout, false);
  }
  termios t;
  ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(pty.slave, TCSANOW, &t);
  char c = 0;
  EXPECT_EQ(read(pty.slave, &c, 1), 1) << "the disabled wait took the key";
}

TEST(WaitForKey, OnATerminalFlushesThenTakesOneKeyWithoutEcho) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  termios before;
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  ASSERT_TRUE(before.c_lflag & ICANON);

  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  std::fputs("!!! warning\n", out);  // still in the stream's buffer

  std::atomic<bool> done{false};
  std::string seen_in_file;
  std::thread presser([&] {
    // Press the key only once the wait has left line mode, so that an echo would be seen.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    termios t;
    while (std::chrono::steady_clock::now() < deadline) {
      if (tcgetattr(pty.slave, &t) == 0 && !(t.c_lflag & ICANON)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    char buf[64];
    ssize_t n = pread(fileno(out), buf, sizeof buf, 0);
    if (n > 0) seen_in_file.assign(buf, static_cast<size_t>(n));
    (void)!write(pty.master, "x", 1);
    done = true;
  });
  {
    StdinAs in(pty.slave);
    WaitForKey(out, true);
  }
  presser.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(seen_in_file, "!!! warning\n") << "the warning was not flushed before the wait";

  // Nothing came back to the terminal: the key was not echoed.
  fcntl(pty.master, F_SETFL, O_NONBLOCK);
  char echo[16];
  EXPECT_LE(read(pty.master, echo, sizeof echo), 0);

  // The terminal's settings are as they were.
  termios after;
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  std::fclose(out);
}

}  // namespace
