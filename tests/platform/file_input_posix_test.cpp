// Whole-file input where only POSIX systems can show it: pipes, permissions, and a file that
// says it is shorter than it is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_input.h"
#include "platform/platform_fixture.h"

namespace {

using morvane::FileBytes;
using morvane::ReadError;
using morvane::ReadWholeFile;
using namespace morvane::test;

TEST(ReadWholeFile, ReadsAPipeToItsEnd) {
  Scratch dir;
  std::string fifo = dir["level"];
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> bytes = Pattern(150000);  // more than one pipe buffer
  std::thread writer([&] {
    FILE* w = std::fopen(fifo.c_str(), "wb");
    if (!w) return;
    std::fwrite(bytes.data(), 1, bytes.size(), w);
    std::fclose(w);
  });
  FileBytes f;
  bool ok = ReadWholeFile(fifo, f);
  writer.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::vector<uint8_t>(f.data, f.data + f.size), bytes);
}

TEST(ReadWholeFile, FailsForAnUnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  Scratch dir;
  Put(dir.path() / "level", {1, 2, 3});
  std::filesystem::permissions(dir.path() / "level", std::filesystem::perms::none);
  FileBytes f;
  EXPECT_FALSE(ReadWholeFile(dir["level"], f));
  EXPECT_EQ(ReadError(f), "Permission denied");
}

// A regular file that holds more than its size said when it was opened (as the kernel's own
// files do) is one that changed while it was read.
TEST(ReadWholeFile, AFileLongerThanItsSizeChangedWhileItWasRead) {
  FileBytes f;
  EXPECT_FALSE(ReadWholeFile("/proc/self/status", f));
  EXPECT_TRUE(f.changed);
  EXPECT_EQ(ReadError(f), "it changed while it was read");
}

}  // namespace
