// The platform layer's child processes and folder lock on POSIX, as the batch uses them: children
// started with their outputs in files, waited for and ended, interrupts as flags, and one lock
// holder per folder.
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
