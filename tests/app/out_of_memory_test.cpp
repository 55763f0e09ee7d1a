// Running out of memory ends the run with a message and status 1, not an abort.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace morvane::test {
namespace {

TEST(OutOfMemory, EndsWithAMessageAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows";
#else
  TempFolder dir;
  // A level with one chunk; the object table alone needs more than the limit leaves.
  WriteFile(dir / "level", {1, 0, 0, 0, 4, 0, 0, 0, 14, 0, 0, 0});
  RunResult r = RunExecutable("/bin/sh", dir,
                              {"-c", "ulimit -v 12000 && exec \"$0\" 0 out.ogf", MORVANE_EXE});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out,
            "Trelix level (2xxx+) parser-converter [201106xx]\n"
            "ERR: out of memory.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ListFiles(dir), std::vector<std::string>{"level"});
#endif
}

}  // namespace
}  // namespace morvane::test
