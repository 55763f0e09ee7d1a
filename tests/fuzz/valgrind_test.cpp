// The built program under valgrind on the sample levels, in the modes that exercise each path:
// no invalid access, no use of uninitialised memory, no leak.
#include <gtest/gtest.h>

#include <filesystem>

#include "container.h"
#include "corpus_levels.h"
#include "harness.h"
#include "level/warning_lines.h"
#include "support/test_support.h"

namespace morvane::fuzz {
namespace {

namespace fs = std::filesystem;

void WriteLevel(const FuzzInput& in, const fs::path& dir) {
  if (in.files.level) test::WriteFile(dir / "level", *in.files.level);
  if (in.files.geom) test::WriteFile(dir / "level.geom", *in.files.geom);
  if (in.files.cform) test::WriteFile(dir / "level.cform", *in.files.cform);
}

class Valgrind : public ::testing::TestWithParam<const char*> {};

TEST_P(Valgrind, CleanInModes0148) {
  FuzzInput in;
  if (std::string(GetParam()) == "demo") {
    in = ReadLevelFolder(MORVANE_SOURCE_DIR "/samples/demo", 0);
  } else {
    for (NamedInput& n : CorpusLevels()) {
      if (n.name == GetParam()) in = std::move(n.input);
    }
  }
  ASSERT_TRUE(in.files.level) << GetParam();
  test::TempFolder dir;
  WriteLevel(in, dir);
  for (const char* mode : {"0", "1", "4", "8"}) {
    test::RunResult r = test::RunExecutable(
        VALGRIND_EXE, dir,
        {"-q", "--error-exitcode=1", "--leak-check=full", MORVANE_EXE, mode, "out.ogf"}, 600);
    // valgrind's own failure is status 1; the program's is 0, or 2 for a level with warnings.
    EXPECT_EQ(r.status, HasWarningLine(r.out) ? 2 : 0) << "mode " << mode << "\n" << r.err;
    EXPECT_EQ(r.err, "") << "mode " << mode;
    if (std::string(mode) != "8") {
      EXPECT_TRUE(test::FileExists(dir / "out.ogf")) << "mode " << mode;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Valgrind, ::testing::Values("demo", "everything_v14_mode0"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace morvane::fuzz
