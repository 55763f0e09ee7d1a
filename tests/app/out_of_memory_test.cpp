// Running out of memory ends the run with a message and status 1, not an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "support/test_support.h"

namespace morvane::test {
namespace {

TEST(OutOfMemory, EndsWithAMessageAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows";
#else
  auto ends_with = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  using namespace levelkit;
  // Thirty records each get their own copy of one index block of half a million indices: 30 MB
  // of copies from a 1 MB file, more than the limit leaves.
  std::vector<uint16_t> indices(500000);
  for (size_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<uint16_t>(k % 3);
  std::vector<Object> objects;
  for (uint32_t n = 0; n < 30; ++n) {
    objects.push_back(Object(n).GContainer(0, 0, 0, 0, 0, 500000).Head(0, 1));
  }
  TempFolder dir;
  LevelBuilder()
      .Version(14)
      .Shaders({"sh/tex"})
      .Visuals(objects)
      .GeomIndexBuffers({IBlock(indices)})
      .WriteTo(dir);
  RunResult r = RunExecutable("/bin/sh", dir,
                              {"-c", "ulimit -v 12000 && exec \"$0\" 0 out.ogf", MORVANE_EXE});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_TRUE(ends_with(r.out, "  iBlock[0]: '166666 faces, 500000 indexes'\nERR: out of memory.\n"))
      << r;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"level", "level.geom"}));
#endif
}

}  // namespace
}  // namespace morvane::test
