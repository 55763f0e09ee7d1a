// Levels big enough for the paths that small ones never take: records of more than one batch of
// vertices (4 096), merged blocks near the 65 535 a child holds, and several threads. The
// sanitizer builds run these too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/model_walk.h"
#include "support/test_support.h"

namespace morvane::test {
namespace {

RunResult Convert(const TempFolder& dir, const std::string& threads, const std::string& mode,
                  const std::string& dest) {
  return RunExecutable(
      "/bin/sh", dir,
      {"-c", "MORVANE_THREADS=" + threads + " exec \"$0\" " + mode + " " + dest, MORVANE_EXE});
}

TEST(LargeParts, ConvertCleanlyAndAlikeOnOneThreadAndOnMany) {
  struct Level {
    const char* name;
    std::vector<std::string> args;
  };
  const Level levels[] = {
      // About 10 000 vertices a record.
      {"large records", {"--objects", "4", "--vertices", "40000", "--decl", "all"}},
      // One shader id: merged blocks fill up to the limit of a child.
      {"full blocks",
       {"--objects", "6", "--vertices", "200000", "--shaders", "1", "--trees", "0", "--lmap",
        "100"}},
  };
  for (const Level& level : levels) {
    SCOPED_TRACE(level.name);
    TempFolder dir;
    std::vector<std::string> args = {"-q", "-o", dir.path().string()};
    args.insert(args.end(), level.args.begin(), level.args.end());
    RunResult made = RunExecutable(MKLEVEL_EXE, dir, args);
    ASSERT_EQ(made.status, 0) << made;
    for (const char* mode : {"0", "1", "4", "5", "7"}) {
      SCOPED_TRACE(std::string("mode ") + mode);
      RunResult one = Convert(dir, "1", mode, "out.ogf");
      EXPECT_EQ(one.status, 0) << one;
      std::vector<uint8_t> model = ReadFile(dir / "out.ogf");
      RunResult many = Convert(dir, "4", mode, "out.ogf");
      EXPECT_EQ(many.status, 0) << many;
      EXPECT_EQ(many.out, one.out);
      EXPECT_TRUE(model == ReadFile(dir / "out.ogf")) << "the model files differ";
      WalkModel(model);
    }
  }
}

}  // namespace
}  // namespace morvane::test
