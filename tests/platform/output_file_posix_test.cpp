// The safe output file where POSIX systems differ: links, permission bits and owners, signals
// while the file is put in place, and a pipe whose reader went away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/output_file.h"
#include "platform/platform_fixture.h"
#include "platform/system.h"

namespace {

using namespace morvane;
using namespace morvane::test;
namespace fs = std::filesystem;

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<uint8_t> kNew = {'n', 'e', 'w', '!'};

bool Write(const std::string& dest, const std::vector<uint8_t>& bytes) {
  OutputFile f;
  if (!CreateOutput(f, dest, nullptr)) return false;
  WriteBytes(f, bytes.data(), bytes.size());
  return CommitOutput(f);
}

TEST(OutputFilePosix, ALinkStaysAndTheFileItLeadsToIsReplaced) {
  struct Case {
    const char* name;
    const char* link;    // the destination, a symbolic link ...
    const char* points;  // ... to this
    const char* target;  // the file that gets the bytes, from the folder
    bool target_exists;
  };
  const Case cases[] = {
      {"beside", "out.ogf", "real.ogf", "real.ogf", true},
      {"into_another_folder", "out.ogf", "models/real.ogf", "models/real.ogf", true},
      {"absolute", "out.ogf", "", "models/real.ogf", true},  // the absolute path
      {"from_another_folder", "links/out.ogf", "../models/real.ogf", "models/real.ogf", true},
      {"chain", "out.ogf", "links/next", "models/real.ogf", true},
      {"dangling_creates_its_file", "out.ogf", "models/new.ogf", "models/new.ogf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    fs::create_directory(dir.path() / "models");
    fs::create_directory(dir.path() / "links");
    if (c.target_exists) Put(dir.path() / c.target, kOld);
    std::string points = *c.points ? c.points : dir["models/real.ogf"];
    fs::create_symlink(points, dir.path() / c.link);
    if (std::string(c.name) == "chain")
      fs::create_symlink("../models/real.ogf", dir.path() / "links/next");
    ASSERT_TRUE(Write(dir[c.link], kNew));
    EXPECT_TRUE(fs::is_symlink(dir.path() / c.link));
    EXPECT_EQ(fs::read_symlink(dir.path() / c.link), points);
    EXPECT_EQ(Get(dir.path() / c.target), kNew);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / c.target)));
  }
}

TEST(OutputFilePosix, ALinkLoopIsRefused) {
  Scratch dir;
  fs::create_symlink("b", dir.path() / "a");
  fs::create_symlink("a", dir.path() / "b");
  OutputFile f;
  EXPECT_FALSE(CreateOutput(f, dir["a"], nullptr));
  EXPECT_EQ(OutputError(f), "Too many levels of symbolic links");
}

TEST(OutputFilePosix, AReplacedFileKeepsItsPermissionBitsAndOwner) {
  for (mode_t mode : {0640, 0600, 0755, 0444, 02750}) {
    SCOPED_TRACE(mode);
    Scratch dir;
    std::string dest = dir["out.ogf"];
    Put(dest, kOld);
    // Another owner only where this process may give one; given first, as it clears set-id bits.
    bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(dest.c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(chmod(dest.c_str(), mode), 0);
    ASSERT_TRUE(Write(dest, kNew));
    struct stat st;
    ASSERT_EQ(stat(dest.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 5678u);
    }
    EXPECT_EQ(Get(dest), kNew);
  }
}

TEST(OutputFilePosix, ANewFileGetsTheUsualPermissionBits) {
  Scratch dir;
  mode_t mask = umask(022);
  ASSERT_TRUE(Write(dir["out.ogf"], kNew));
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(dir["out.ogf"].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(OutputFilePosix, APipeWithoutReaderIsABrokenPipe) {
  auto previous = signal(SIGPIPE, SIG_IGN);  // as every program of the toolset does
  Scratch dir;
  std::string fifo = dir["out.ogf"];
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile f;
  ASSERT_TRUE(CreateOutput(f, fifo, nullptr));
  close(reader);
  std::vector<uint8_t> bytes = Pattern(3 * kOutputBufferSize);
  WriteBytes(f, bytes.data(), bytes.size());
  EXPECT_FALSE(CommitOutput(f));
  EXPECT_EQ(OutputError(f), "Broken pipe");
  signal(SIGPIPE, previous);
}

// A signal sent while signals are held ends the process only once they are let go.
TEST(OutputFilePosix, SignalsWaitWhileHeld) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t child = fork();
  if (child == 0) {
    close(p[0]);
    {
      SignalsBlocked quiet;
      kill(getpid(), SIGTERM);
      kill(getpid(), SIGINT);
      (void)!write(p[1], "held", 4);
    }
    (void)!write(p[1], " and after", 10);
    _exit(0);
  }
  close(p[1]);
  std::string seen;
  char buf[64];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) seen.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(seen, "held");
  EXPECT_TRUE(WIFSIGNALED(status));
}

// Processes that put file after file in place, each ended by SIGTERM at a random moment: none
// leaves a temporary file behind, wherever the signal fell. Each run's folder is looked at before
// another process could clear it.
TEST(OutputFilePosix, ASignalNeverLeavesATemporaryFile) {
  std::mt19937 draw(12345);
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE(run);
    Scratch dir;
    std::string dest = dir["out.ogf"];
    Put(dest, kOld);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      std::vector<uint8_t> bytes = Pattern(4096);
      for (int i = 0;; ++i) {
        Write(dest, bytes);
        if (i == 0) (void)!write(ready[1], "r", 1);
      }
    }
    close(ready[1]);
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(draw() % 3000));
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.ogf"});
    EXPECT_EQ(Get(dest), Pattern(4096));
  }
}

}  // namespace
