// Running programs end to end, temporary folders and the file helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using morvane::test::FileExists;
using morvane::test::ListFiles;
using morvane::test::ReadFile;
using morvane::test::RunExecutable;
using morvane::test::RunResult;
using morvane::test::TempFolder;
using morvane::test::WriteFile;

// With -c, the shell takes the first word after the script as $0; the extra "sh" fills that place,
// so args start at $1.
RunResult Sh(const TempFolder& dir, const std::string& script, std::vector<std::string> args = {},
             int timeout_seconds = 60) {
  args.insert(args.begin(), {"-c", script, "sh"});
  return RunExecutable("/bin/sh", dir, args, timeout_seconds);
}

TEST(RunExecutable, PassesArgumentsExactly) {
  TempFolder dir;
  const std::string long_arg(300, 'x');
  // The brackets show where each argument begins and ends, and the final $# would reveal one that
  // was lost or split. The quotes, $HOME, semicolon and backslash would change if a shell handled
  // the arguments on the way.
  RunResult r = Sh(dir, "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo \" $#\"",
                   {"", "a b", long_arg, "'\"*$HOME;\\", " "});
  EXPECT_EQ(r.out, "[][a b][" + long_arg + "]['\"*$HOME;\\][ ] 5\n") << r;
  EXPECT_EQ(r.status, 0) << r;
}

TEST(RunExecutable, ReturnsStatusAndBothStreams) {
  TempFolder dir;
  RunResult r = Sh(dir, "echo out; echo err >&2; exit 3");
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
}

TEST(RunExecutable, RunsInTheFolder) {
  TempFolder dir;
  WriteFile(dir / "level", {'h', 'i'});
  RunResult r = Sh(dir, "pwd; cat level");
  // The temp directory may be reached through a symbolic link, so the canonical path is compared.
  // No newline follows "hi" because the file has none.
  EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\nhi") << r;
}

TEST(RunExecutable, StandardInputIsClosed) {
  TempFolder dir;
  // $$ is the shell's own process id, and its fd folder in /proc lists only open descriptors.
  RunResult r = Sh(dir, "test -e /proc/$$/fd/0 && echo open || echo closed");
  EXPECT_EQ(r.out, "closed\n") << r;
  // A reader of standard input gets an error at once instead of waiting.
  r = RunExecutable("/bin/cat", dir, {});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.status, 0) << r;
}

TEST(RunExecutable, LargeOutputOnBothStreamsDoesNotBlock) {
  TempFolder dir;
  // Both amounts exceed the usual 64 KiB of a Linux pipe, so reading one stream to its end before
  // the other would hang. The 4 bytes beyond 300000 are "end" and its newline.
  RunResult r = Sh(dir, "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; echo end");
  EXPECT_EQ(r.out.size(), 300004u);
  EXPECT_EQ(r.err.size(), 200000u);
  EXPECT_EQ(r.status, 0);
}

TEST(RunExecutable, ReportsSignalsTimeoutsAndMissingPrograms) {
  TempFolder dir;
  // The shell kills itself, so there is no exit status and the default of -1 stays.
  RunResult r = Sh(dir, "kill -9 $$");
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.signal, 9);

  // The limit is 1 second against a sleep of 30, and the signal is the runner's own SIGKILL.
  r = Sh(dir, "sleep 30", {}, 1);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, 9);

  // The fork succeeds and only execv fails, so the reason arrives through the child's standard
  // error.
  r = RunExecutable((dir / "no-such-program").string(), dir, {});
  EXPECT_EQ(r.status, 127);
  EXPECT_NE(r.err.find("exec failed"), std::string::npos) << r;
}

TEST(TempFolder, IsUniqueAndRemovesItself) {
  std::filesystem::path kept;
  {
    TempFolder a, b;
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(std::filesystem::is_directory(a.path()));
    // equivalent asks whether both paths lead to the same folder, so a trailing slash or a link in
    // the spelling does not matter.
    EXPECT_TRUE(std::filesystem::equivalent(a.path().parent_path(),
                                            std::filesystem::temp_directory_path()));
    WriteFile(a / "f", {1});
    std::filesystem::create_directory(a / "sub");
    WriteFile(a / "sub" / "g", {2});
    // From here a owns nothing. At the end of the block moved removes the folder, including the
    // nested file, and a's destructor does nothing.
    TempFolder moved(std::move(a));
    kept = moved.path();
    EXPECT_TRUE(FileExists(kept / "sub" / "g"));
  }
  EXPECT_FALSE(FileExists(kept));
}

TEST(Files, ReadWriteListAndExists) {
  TempFolder dir;
  EXPECT_EQ(ListFiles(dir), std::vector<std::string>{});
  // Written before "a", so that the listing below is in order only if it was sorted.
  WriteFile(dir / "b", {});
  // 10 and 13 would expose any newline translation, and 0 any handling of the bytes as a C string.
  WriteFile(dir / "a", {0, 255, 10, 13});
  EXPECT_EQ(ReadFile(dir / "a"), (std::vector<uint8_t>{0, 255, 10, 13}));
  EXPECT_EQ(ReadFile(dir / "b"), std::vector<uint8_t>{});
  EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(FileExists(dir / "a"));
  EXPECT_FALSE(FileExists(dir / "c"));
  // A missing file is an exception for ReadFile but a plain false for FileExists.
  EXPECT_THROW(ReadFile(dir / "c"), std::runtime_error);
}

// The built program itself: with no arguments it prints the banner and the usage text.
TEST(Morvane, WithoutArgumentsPrintsUsageAndFails) {
  TempFolder dir;
  RunResult r = morvane::test::RunProgram(dir, {});
  EXPECT_EQ(r.out,
            "Trelix level (2xxx+) parser-converter [201106xx]\n"
            "usage: morvane < mode > [ destfile.ogf ]\n"
            "\tmode: 0/1 - conv: normal/optimized, 0/2 - lods_fake/no_lods_fake,\n"
            "\t0/4 - no_lmap/lmap, 0/8 - convert/dump only\n"
            "\tdestfile.ogf: destination file (modes 0-7 only)\n\n")
      << r;
  EXPECT_EQ(r.status, 1);
  // The usage path must not create a destination file.
  EXPECT_EQ(ListFiles(dir), std::vector<std::string>{});
}

}  // namespace
