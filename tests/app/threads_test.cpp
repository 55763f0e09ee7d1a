// The same level gives the same trace, status and model file whatever the number of threads the
// conversion and the writers use: one, two, or every core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace morvane::test {
namespace {

struct Outcome {
  RunResult run;
  std::vector<uint8_t> model;
};

Outcome Convert(const TempFolder& dir, const std::string& threads, const std::string& mode) {
  std::string env = threads.empty() ? "" : "MORVANE_THREADS=" + threads + " ";
  Outcome o;
  o.run =
      RunExecutable("/bin/sh", dir, {"-c", env + "exec \"$0\" " + mode + " out.ogf", MORVANE_EXE});
  if (FileExists(dir / "out.ogf")) o.model = ReadFile(dir / "out.ogf");
  return o;
}

TEST(Threads, EveryThreadCountGivesTheSameBytes) {
  TempFolder dir;
  // Every vertex layout, trees, windows, lightmaps and more records than a writer's run holds.
  RunResult made = RunExecutable(MKLEVEL_EXE, dir,
                                 {"-q", "-o", dir.path().string(), "--seed", "11", "--objects",
                                  "600", "--vertices", "300k", "--decl", "all", "--trees", "15",
                                  "--tree-instances", "2", "--shaders", "40", "--lmap", "60"});
  ASSERT_EQ(made.status, 0) << made;
  for (const char* mode : {"0", "1", "4", "7", "8"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    Outcome one = Convert(dir, "1", mode);
    ASSERT_EQ(one.run.status, 0) << one.run;
    for (const char* threads : {"2", "3", ""}) {
      SCOPED_TRACE(std::string("threads ") + (*threads ? threads : "all"));
      Outcome many = Convert(dir, threads, mode);
      EXPECT_EQ(many.run.status, one.run.status);
      EXPECT_EQ(many.run.out, one.run.out);
      EXPECT_EQ(many.run.err, "");
      EXPECT_TRUE(many.model == one.model) << "the model files differ";
    }
    if (std::string(mode) != "8") {
      EXPECT_GT(one.model.size(), 1000000u);
    }
  }
}

}  // namespace
}  // namespace morvane::test
