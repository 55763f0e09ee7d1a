// The limits that keep a few bytes of level from turning into gigabytes: vertex blocks whose
// elements take no bytes, and the copies records make of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "support/in_memory_run.h"

namespace morvane {
namespace {

using namespace levelkit;

// Runs `mode` over the level and returns the trace.
std::string Trace(const LevelBuilder& b, const char* mode) {
  test::MemoryRun run = test::RunInMemory(b, mode);
  EXPECT_EQ(run.status, 2);  // each level here hits a limit, which is a warning
  return run.trace;
}

TEST(Limits, BlocksWithoutBytesHold65536VerticesPerRunTogether) {
  LevelBuilder b;
  b.Version(14).GeomVertexBuffers(
      {VBlock(Decl{}).Count(40000), VBlock(Decl{}).Count(25536), VBlock(Decl{}).Count(1)});
  b.GeomVertexBuffers({VBlock(Decl{}).Count(1)});
  std::string trace = Trace(b, "8");
  // The first two fill the allowance exactly; the rest, in this chunk and the next, are dropped.
  EXPECT_NE(trace.find("    vBlock[1]\n    vBlock[2]\n"
                       "!!! vBlock[2]: 1 vertices of 0 bytes do not fit in the 0 left\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("    vBlock[0]\n"
                       "!!! vBlock[0]: 1 vertices of 0 bytes do not fit in the 0 left\n"
                       "    tot_vert_blks: 1\n"),
            std::string::npos)
      << trace;
}

TEST(Limits, RecordsCopyAtMost2To23VerticesOfBlocksWithoutBytes) {
  // 129 untextured records each name all 65536 vertices of one block without bytes: 128 copies
  // fill the allowance, the 129th gets none.
  std::vector<Object> objects;
  for (uint32_t k = 0; k < 129; ++k) {
    objects.push_back(Object(k).GContainer(0, 0, 65536, 0, 0, 0).Head(0, 0));
  }
  LevelBuilder b;
  b.Version(14).Visuals(objects).GeomVertexBuffers({VBlock(Decl{}).Count(65536)});
  std::string trace = Trace(b, "0");
  EXPECT_EQ(trace.find("!!! obj[127]"), std::string::npos) << trace.substr(0, 2000);
  EXPECT_NE(trace.find("!!! obj[128]: vertices of vBlock[0] take no bytes, too many copies\n"),
            std::string::npos);
}

}  // namespace
}  // namespace morvane
