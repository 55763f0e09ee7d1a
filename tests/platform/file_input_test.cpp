// Whole-file input: what is read from regular files, empty files, pipes, and what cannot be read.
#include "platform/file_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using morvane::FileBytes;
using morvane::ReadWholeFile;
using morvane::test::TempFolder;
using morvane::test::WriteFile;

std::vector<uint8_t> Contents(const FileBytes& f) {
  return std::vector<uint8_t>(f.data, f.data + f.size);
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(ReadWholeFile, ReadsRegularFilesWhole) {
  TempFolder dir;
  // One byte, a typical level, and more than one read buffer's worth.
  for (size_t n : {size_t{1}, size_t{4096}, size_t{200001}}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> bytes = Pattern(n);
    WriteFile(dir / "level", bytes);
    FileBytes f;
    ASSERT_TRUE(ReadWholeFile((dir / "level").string(), f));
    EXPECT_EQ(f.size, n);
    EXPECT_EQ(Contents(f), bytes);
  }
}

TEST(ReadWholeFile, EmptyFileIsReadAsNoBytes) {
  TempFolder dir;
  WriteFile(dir / "level", {});
  FileBytes f;
  ASSERT_TRUE(ReadWholeFile((dir / "level").string(), f));
  EXPECT_EQ(f.size, 0u);
}

TEST(ReadWholeFile, ReadsAPipeToItsEnd) {
  TempFolder dir;
  std::string fifo = (dir / "level").string();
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
  EXPECT_EQ(Contents(f), bytes);
}

TEST(ReadWholeFile, FailsForWhatCannotBeOpenedAsAFile) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "folder");
  FileBytes missing, folder;
  EXPECT_FALSE(ReadWholeFile((dir / "missing").string(), missing));
  EXPECT_FALSE(ReadWholeFile((dir / "folder").string(), folder));
  EXPECT_FALSE(ReadWholeFile("", missing));
}

TEST(ReadWholeFile, FailsForAnUnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempFolder dir;
  WriteFile(dir / "level", {1, 2, 3});
  std::filesystem::permissions(dir / "level", std::filesystem::perms::none);
  FileBytes f;
  EXPECT_FALSE(ReadWholeFile((dir / "level").string(), f));
}

TEST(ReadWholeFile, BytesStayValidAfterTheFileIsRemoved) {
  TempFolder dir;
  std::vector<uint8_t> bytes = Pattern(10000);
  WriteFile(dir / "level", bytes);
  FileBytes f;
  ASSERT_TRUE(ReadWholeFile((dir / "level").string(), f));
  std::filesystem::remove(dir / "level");
  EXPECT_EQ(Contents(f), bytes);
}

}  // namespace
