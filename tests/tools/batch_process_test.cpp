// The platform layer's child processes and folder lock, as the batch uses them: the Windows
// command line quoted so that the C runtime splits it back into the same arguments (checked here
// against a splitter written from the runtime's rules, on every system), children started with
// their outputs in files, waited for and ended, and one lock holder per folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_lock.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// How the C runtime of Windows splits a command line: the program up to the next quote when it
// starts with one, else up to a blank; then arguments where 2n backslashes before a quote are n
// and the quote toggles quoting, 2n+1 are n and a literal quote, other backslashes are literal,
// and "" inside quotes is one quote.
std::vector<std::string> SplitLikeWindows(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  std::string program;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) program += line[i];
  }
  out.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(slashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

TEST(ProcessCommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* arg;
    const char* quoted;
  } cases[] = {
      {"8", "8"},
      {"C:\\levels\\l01\\", "C:\\levels\\l01\\"},  // no blank: backslashes stay as they are
      {"", "\"\""},
      {"my level", "\"my level\""},
      {"C:\\my levels\\", "\"C:\\my levels\\\\\""},  // doubled before the closing quote
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.quoted, QuoteWindowsArgument(c.arg)) << c.arg;
}

TEST(ProcessCommandLine, TheRuntimeSplitsItBackIntoTheSameArguments) {
  std::vector<std::string> args{
      "8",
      "",
      "plain",
      "with space",
      "trailing backslash\\",
      "trailing backslashes\\\\",
      "C:\\levels\\",
      "\\\\server\\share\\my levels\\",
      "quote\"inside",
      "\"quoted\"",
      "\\\"",
      "\\\\\"",
      "ends in a quote\"",
      "   ",
      "\t",
      "C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5"
      "\xD0\xBB\xD1\x8C.ogf",
      "a\\\\b\\c",
      "\\"};
  std::string exe = "C:\\Program Files\\morvane\\morvane.exe";
  std::string line = WindowsCommandLine(exe, args);
  std::vector<std::string> expected{exe};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(expected, SplitLikeWindows(line)) << line;
  for (const std::string& a : args) {
    EXPECT_EQ((std::vector<std::string>{"x", a}), SplitLikeWindows("x " + QuoteWindowsArgument(a)))
        << a;
  }
}

TEST(ProcessChildren, RunWithTheirOutputsInFilesAndAreWaitedForAndEnded) {
  TempFolder dir;
  fs::create_directories(dir / "work");
  InterruptScope interrupts;
  std::vector<ChildProcess> running(3);
  std::string error;
  ChildCommand says{"/bin/sh",
                    {"-c", "pwd; echo to-err >&2; read x && echo read; exit 3"},
                    (dir / "work").string(),
                    (dir / "out").string(),
                    (dir / "err").string()};
  ASSERT_TRUE(StartChild(says, running[0], error)) << error;
  ChildCommand both{"/bin/sh",
                    {"-c", "echo one; echo two >&2"},
                    dir.path().string(),
                    (dir / "both").string(),
                    ""};
  ASSERT_TRUE(StartChild(both, running[1], error)) << error;
  ChildCommand sleeper{
      "/bin/sleep", {"30"}, dir.path().string(), (dir / "s").string(), (dir / "s2").string()};
  ASSERT_TRUE(StartChild(sleeper, running[2], error)) << error;
  int64_t sleeping = running[2].pid;
  EXPECT_TRUE(ProcessAlive(sleeping));
  std::vector<int> status(2, -99);
  for (size_t ended = 0; ended < 2;) {
    for (const EndedChild& e : WaitForChildren(running, -1)) {
      ASSERT_LT(e.index, 2u);
      status[e.index] = e.end.status;
      ++ended;
    }
  }
  EXPECT_EQ(3, status[0]);  // standard input was empty: `read` failed
  EXPECT_EQ(0, status[1]);
  auto text = [](const fs::path& p) {
    std::vector<uint8_t> b = test::ReadFile(p);
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ((dir / "work").string() + "\n", text(dir / "out"));
  EXPECT_EQ("to-err\n", text(dir / "err"));
  EXPECT_EQ("one\ntwo\n", text(dir / "both"));
  EXPECT_EQ(SIGTERM, EndChild(running[2]).signal);
  EXPECT_FALSE(ProcessAlive(sleeping));
  EXPECT_EQ(0, PendingInterrupt());

  ChildProcess none;
  EXPECT_FALSE(StartChild(
      {"/bin/true", {}, dir.path().string(), (dir / "no" / "such").string(), ""}, none, error));
  EXPECT_NE(std::string::npos, error.find("cannot create")) << error;
}

TEST(ProcessInterrupts, AnInterruptIsAFlagThatEndsAWaitAndTheProcessEndsByItLater) {
  TempFolder dir;
  {
    InterruptScope interrupts;
    std::vector<ChildProcess> running(1);
    std::string error;
    ASSERT_TRUE(StartChild({"/bin/sleep", {"30"}, dir.path().string(), (dir / "o").string(), ""},
                           running[0], error))
        << error;
    raise(SIGINT);  // handled: the test goes on
    EXPECT_TRUE(WaitForChildren(running, -1).empty());
    EXPECT_EQ(kInterruptSigint, PendingInterrupt());
    raise(SIGTERM);  // the first one is what counts
    EXPECT_EQ(kInterruptSigint, PendingInterrupt());
    // Ended at once, even this soon after its start, before it has handlers of its own.
    EXPECT_EQ(SIGTERM, EndChild(running[0]).signal);
  }
  struct Case {
    int interrupt;
  } cases[] = {{kInterruptSigint}, {kInterruptSigterm}, {kInterruptSighup}};
  for (const Case& c : cases) {
    pid_t pid = fork();
    if (pid == 0) {
      InterruptScope interrupts;  // holds the signal off, as the batch does while it writes
      EndByInterrupt(c.interrupt);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == c.interrupt) << c.interrupt;
  }
}

TEST(ProcessLock, OneHolderAtATimeAndTheNextLearnsWhich) {
  TempFolder dir;
  int64_t holder = -1;
  std::string error;
  {
    DirLock first;
    ASSERT_EQ(LockResult::kLocked, LockFolder(dir.path().string(), ".lock", first, holder, error))
        << error;
    DirLock second;
    EXPECT_EQ(LockResult::kHeld, LockFolder(dir.path().string(), ".lock", second, holder, error));
    EXPECT_EQ(OwnProcessId(), holder);
  }
  DirLock again;  // the first let go with its end
  EXPECT_EQ(LockResult::kLocked, LockFolder(dir.path().string(), ".lock", again, holder, error));
  DirLock nowhere;
  EXPECT_EQ(LockResult::kFailed,
            LockFolder((dir / "missing").string(), ".lock", nowhere, holder, error));
  EXPECT_NE(std::string::npos, error.find("cannot create")) << error;
}

}  // namespace
}  // namespace morvane
