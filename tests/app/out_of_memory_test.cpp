// Running out of memory ends the run with a message and status 1, not an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_hungry_level.h"
#include "support/test_support.h"

namespace morvane::test {
namespace {

// Runs the program through a shell that caps its address space, then checks the exit status, the
// end of the output and what is left in the folder.
TEST(OutOfMemory, EndsWithAMessageAndStatusOne) {
#if defined(MORVANE_SANITIZED)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows";
#else
  auto ends_with = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  TempFolder dir;
  MemoryHungryLevel().WriteTo(dir);
  // With -c, sh takes the argument after the script as $0; exec keeps the limit (in KiB) and makes
  // the status the program's own.
  RunResult r = RunExecutable("/bin/sh", dir,
                              {"-c", "ulimit -v 12000 && exec \"$0\" 0 out.ogf", MORVANE_EXE});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_TRUE(ends_with(r.out, "\nERR: out of memory.\n")) << r;
  EXPECT_EQ(r.err, "");
  // Neither out.ogf nor a temporary file may remain.
  EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"level", "level.geom"}));
#endif
}

}  // namespace
}  // namespace morvane::test
