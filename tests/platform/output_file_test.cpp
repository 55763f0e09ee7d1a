// The safe output file on every system: a complete file replaces the destination in one step, a
// failed or dropped one leaves it as it was and no temporary file beside it, a file the run read
// is never replaced, and killed runs' temporary files are cleared by the next run.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_input.h"
#include "platform/platform_fixture.h"
#include "platform/system.h"

namespace {

using namespace morvane;
using namespace morvane::test;
namespace fs = std::filesystem;

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

bool Write(const std::string& dest, const std::vector<uint8_t>& bytes,
           const std::vector<FileId>& inputs = {}) {
  OutputFile f;
  if (!CreateOutput(f, dest, nullptr, inputs)) return false;
  // In pieces around the buffer's size, as the writers send them.
  for (size_t at = 0; at < bytes.size();) {
    size_t n = std::min<size_t>(bytes.size() - at, at % 3 == 0 ? 1000 : kOutputBufferSize + 7);
    WriteBytes(f, bytes.data() + at, n);
    at += n;
  }
  return CommitOutput(f);
}

TEST(OutputFile, ReplacesOrCreatesTheDestinationWhole) {
  struct Case {
    const char* name;
    const char* dest;
    bool exists;
    size_t size;
  };
  const Case cases[] = {
      {"new", "out.ogf", false, 100},
      {"replaced", "out.ogf", true, 100},
      {"replaced_by_nothing", "out.ogf", true, 0},
      {"bigger_than_the_buffer", "out.ogf", true, 3 * kOutputBufferSize + 5},
      {"cyrillic_name", "модель.ogf", true, 5000},
      {"in_a_cyrillic_folder", "Игры/Уровни/модель.ogf", false, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    fs::path dest = dir.path() / Utf8Path(c.dest);
    fs::create_directories(dest.parent_path());
    if (c.exists) Put(dest, kOld);
    std::vector<uint8_t> bytes = Pattern(c.size);
    ASSERT_TRUE(Write(dir[c.dest], bytes));
    EXPECT_EQ(Get(dest), bytes);
    EXPECT_EQ(Entries(dest.parent_path()), std::vector<std::string>{Utf8Name(dest.filename())});
  }
}

TEST(OutputFile, DroppedFileLeavesTheOldOneAndNoTemporaryFile) {
  Scratch dir;
  Put(dir.path() / "out.ogf", kOld);
  {
    OutputFile f;
    ASSERT_TRUE(CreateOutput(f, dir["out.ogf"], nullptr));
    std::vector<uint8_t> bytes = Pattern(2 * kOutputBufferSize);
    WriteBytes(f, bytes.data(), bytes.size());
    DiscardOutput(f);
  }
  {
    OutputFile f;  // never committed: its end drops it
    ASSERT_TRUE(CreateOutput(f, dir["out.ogf"], nullptr));
    WriteBytes(f, "new", 3);
  }
  EXPECT_EQ(Get(dir.path() / "out.ogf"), kOld);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.ogf"});
}

TEST(OutputFile, RefusesWhatItCannotCreateWithTheReason) {
  Scratch dir;
  fs::create_directory(dir.path() / "sub");
  struct Case {
    const char* name;
    std::string dest;
    std::string reason;
  };
  const Case cases[] = {
      {"missing_folder", dir["nowhere/out.ogf"], "No such file or directory"},
      {"a_folder", dir["sub"], "Is a directory"},
      {"empty_name", "", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFile f;
    EXPECT_FALSE(CreateOutput(f, c.dest, nullptr));
    EXPECT_FALSE(f.is_input);
    EXPECT_EQ(OutputError(f), c.reason);
  }
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"sub"});
}

TEST(OutputFile, NeverReplacesAFileTheRunRead) {
  Scratch dir;
  Put(dir.path() / "level", kOld);
  fs::create_directory(dir.path() / "sub");
  FileBytes level;
  ASSERT_TRUE(ReadWholeFile(dir["level"], level));
  for (const std::string& dest : {dir["level"], dir["sub/../level"]}) {
    SCOPED_TRACE(dest);
    OutputFile f;
    EXPECT_FALSE(CreateOutput(f, dest, nullptr, {level.id}));
    EXPECT_TRUE(f.is_input);
    EXPECT_EQ(OutputError(f), "it is one of the level's files");
  }
  EXPECT_EQ(Get(dir.path() / "level"), kOld);
  // Another file of the same contents is no input.
  Put(dir.path() / "copy", kOld);
  EXPECT_TRUE(Write(dir["copy"], {1}, {level.id}));
}

// A run killed while it wrote (kill -9, a closed console) leaves ".NAME.PID.N.tmp"; the next run
// into that folder removes those of processes that are gone, and nothing else.
TEST(OutputFile, ClearsTemporaryFilesOfRunsThatAreGone) {
  Scratch dir;
  const std::string own = std::to_string(ProcessId());
  // No process has this id: Linux's ids stop at 4194304, and Windows' are multiples of 4.
  const std::string gone = "4194305";
  const std::vector<std::string> kept = {
      ".out.ogf." + own + ".0.tmp",  // this process's own, maybe another file being written
      ".out.ogf.tmp",
      ".out.ogf." + gone + ".tmp",
      "out.ogf." + gone + ".0.tmp",
      ".out.ogf.x" + gone + ".0.tmp",
  };
  const std::vector<std::string> removed = {".out.ogf." + gone + ".0.tmp",
                                            ".модель.ogf." + gone + ".12.tmp"};
  for (const std::string& name : kept) Put(dir.path() / Utf8Path(name), kOld);
  for (const std::string& name : removed) Put(dir.path() / Utf8Path(name), kOld);
  ASSERT_TRUE(Write(dir["new.ogf"], {1, 2}));
  std::vector<std::string> want = kept;
  want.push_back("new.ogf");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Entries(dir.path()), want);
}

TEST(OutputFile, MemoryTargetTakesTheBytes) {
  std::vector<uint8_t> memory = {9};
  OutputFile f;
  ASSERT_TRUE(CreateOutput(f, "ignored", &memory));
  std::vector<uint8_t> bytes = Pattern(kOutputBufferSize + 3);
  WriteBytes(f, bytes.data(), bytes.size());
  ASSERT_TRUE(CommitOutput(f));
  EXPECT_EQ(memory, bytes);
}

}  // namespace
