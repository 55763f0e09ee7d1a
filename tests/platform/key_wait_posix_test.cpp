// The key wait: one key without echo on a terminal, nothing at all otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/key_wait.h"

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

// Runs the enabled wait on its own thread; true when it returned within a few seconds. A wait
// still blocked then is released by `release` and left to finish on its own.
bool ReturnsInTime(const std::function<void()>& release) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> returned = done->get_future();
  std::thread waiter([done] {
    WaitForKey(stdout, true);
    done->set_value();
  });
  if (returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
    waiter.join();
    return true;
  }
  release();
  waiter.detach();
  return false;
}

// Standard input that is no terminal: the wait returns without reading it, even where a read
// would block, and leaves in it the key it holds.
TEST(WaitForKey, ReturnsWithoutReadingWhenStandardInputIsNoTerminal) {
  struct Case {
    const char* name;
    int fd;      // put on standard input; -1 leaves it closed
    int writer;  // a pipe's write end, kept open during the wait so that a read would block
    std::function<bool()> untouched;
  };
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "k", 1), 1);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(write(fileno(file), "k", 1), 1);
  ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
  const Case cases[] = {
      // Nothing may be opened in its place and left there.
      {"closed", -1, -1, [] { return fcntl(STDIN_FILENO, F_GETFD) == -1; }},
      {"pipe_holding_a_key", p[0], p[1],
       [&] {
         char c = 0;
         fcntl(p[0], F_SETFL, O_NONBLOCK);
         return read(p[0], &c, 1) == 1 && c == 'k';
       }},
      {"file_holding_a_key", fileno(file), -1,
       [&] { return lseek(fileno(file), 0, SEEK_CUR) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdinAs in(c.fd);
    EXPECT_TRUE(ReturnsInTime([&] { (void)!write(c.writer, "x", 1); })) << "the wait blocked";
    EXPECT_TRUE(c.untouched()) << "the wait read standard input";
  }
  close(p[0]);
  close(p[1]);
  std::fclose(file);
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

namespace {

// What the wait tells its caller: a lone Escape stops the waits, any other key, an arrow's
// sequence (which starts with Escape) among them, goes on.
TEST(WaitForKey, TellsEscapeFromOtherKeys) {
  struct Case {
    const char* name;
    std::string keys;
    morvane::KeyPress want;
  };
  const Case cases[] = {
      {"escape", "\x1b", morvane::KeyPress::kEscape},
      {"letter", "x", morvane::KeyPress::kKey},
      {"arrow_up", "\x1b[A", morvane::KeyPress::kKey},
      {"function_key", "\x1bOP", morvane::KeyPress::kKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
    std::thread presser([&] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      termios t;
      while (std::chrono::steady_clock::now() < deadline) {
        if (tcgetattr(pty.slave, &t) == 0 && !(t.c_lflag & ICANON)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      (void)!write(pty.master, c.keys.data(), c.keys.size());
    });
    morvane::KeyPress got;
    {
      StdinAs in(pty.slave);
      got = WaitForKey(stdout, true);
    }
    presser.join();
    EXPECT_EQ(got, c.want);
    // Nothing of the key is left for the next wait.
    termios t;
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(pty.slave, TCSANOW, &t);
    char rest;
    EXPECT_LE(read(pty.slave, &rest, 1), 0);
  }
}

}  // namespace
