// Whole-file input on every system: what is read from files, empty files, names in any
// language, and what cannot be read.
#include "platform/file_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform_fixture.h"

namespace {

using morvane::FileBytes;
using morvane::ReadError;
using morvane::ReadWholeFile;
using namespace morvane::test;

// Writes files into a scratch folder, reads them back whole and checks the bytes, size, id or
// error text. The same FileBytes carries the result of a good read and, after a failed one, what
// ReadError turns into a reason. This helper copies the bytes out by pointer and size, so that
// vectors can be compared.
std::vector<uint8_t> Contents(const FileBytes& f) {
  return std::vector<uint8_t>(f.data, f.data + f.size);
}

TEST(ReadWholeFile, ReadsRegularFilesWhole) {
  Scratch dir;
  // One byte, a typical level, more than one read piece, and a name in another script.
  struct Case {
    const char* name;
    size_t size;
  };
  // The third size is 16,777,216 + 3 bytes, so it is no round multiple of a power-of-two piece.
  const Case cases[] = {{"level", 1},
                        {"level", 4096},
                        {"level", (size_t{1} << 24) + 3},
                        {"Уровни-level.geom", 200001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    std::vector<uint8_t> bytes = Pattern(c.size);
    Put(dir.path() / Utf8Path(c.name), bytes);
    FileBytes f;
    // A failed read ends the test here, before its bytes are looked at.
    ASSERT_TRUE(ReadWholeFile(dir[c.name], f)) << ReadError(f);
    EXPECT_EQ(f.size, c.size);
    EXPECT_EQ(Contents(f), bytes);
    EXPECT_FALSE(f.changed);
  }
}

TEST(ReadWholeFile, EmptyFileIsReadAsNoBytes) {
  Scratch dir;
  Put(dir.path() / "level", {});
  FileBytes f;
  ASSERT_TRUE(ReadWholeFile(dir["level"], f));
  // Only the size is checked, so the data pointer of an empty file is left open.
  EXPECT_EQ(f.size, 0u);
}

TEST(ReadWholeFile, FailsWithTheReasonForWhatCannotBeOpenedAsAFile) {
  Scratch dir;
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"missing", dir["missing"], "No such file or directory"},
      {"missing_folder", dir["nowhere/level"], "No such file or directory"},
      {"folder", dir["folder"], "Is a directory"},
      {"empty_name", "", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileBytes f;
    EXPECT_FALSE(ReadWholeFile(c.path, f));
    // This flag tells a file altered during the read from one that could not be opened as a file.
    EXPECT_FALSE(f.changed);
    EXPECT_EQ(ReadError(f), c.reason);
  }
}

TEST(ReadWholeFile, BytesStayValidAfterTheFileIsRemovedOrCut) {
  Scratch dir;
  std::vector<uint8_t> bytes = Pattern(100000);
  Put(dir.path() / "level", bytes);
  Put(dir.path() / "level.geom", bytes);
  FileBytes f, g;
  ASSERT_TRUE(ReadWholeFile(dir["level"], f));
  ASSERT_TRUE(ReadWholeFile(dir["level.geom"], g));
  // Both reads are complete by now, so neither removing one file nor cutting the other to 10 bytes
  // may affect the 100000 bytes held.
  std::filesystem::remove(dir.path() / "level");
  std::filesystem::resize_file(dir.path() / "level.geom", 10);
  EXPECT_EQ(Contents(f), bytes);
  EXPECT_EQ(Contents(g), bytes);
}

TEST(ReadWholeFile, TwoNamesOfOneFileHaveOneId) {
  Scratch dir;
  Put(dir.path() / "level", {1, 2, 3});
  // The contents match those of the first file on purpose: an id derived from the bytes would make
  // the two equal.
  Put(dir.path() / "other", {1, 2, 3});
  // The folder has to exist, because POSIX systems look up "sub" before following the ".." after
  // it.
  std::filesystem::create_directory(dir.path() / "sub");
  FileBytes a, b, c;
  ASSERT_TRUE(ReadWholeFile(dir["level"], a));
  ASSERT_TRUE(ReadWholeFile(dir["sub/../level"], b));
  ASSERT_TRUE(ReadWholeFile(dir["other"], c));
  EXPECT_EQ(a.id, b.id);
  EXPECT_NE(a.id, c.id);
}

}  // namespace
