// Levels whose vertices read working values that the block before left: the converted model
// holds what a vertex-by-vertex reading of the chunk gives, in every conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/model_walk.h"
#include "support/test_support.h"

namespace morvane::test {
namespace {

const std::filesystem::path kLevels =
    std::filesystem::path(MORVANE_SOURCE_DIR) / "tests/app/levels";

// Vertex 0 of vBlock[2] (child 2 in normal conversion): its SHORT2 first texture coordinate
// comes before the block's FLOAT3 binormal, so its v takes the fraction that the last vertex of
// vBlock[1] left from its D3DCOLOR binormal: 20.03894805908203 (0x41A04FC4). Its last twelve
// bytes as written, with the two floats before v.
const std::vector<uint8_t> kVertex0Tail = {0xf8, 0xa8, 0xc2, 0xbd, 0xbf, 0x1e,
                                           0xc0, 0x41, 0xc4, 0x4f, 0xa0, 0x41};

TEST(CarriedFraction, TheFirstVertexOfABlockTakesTheBinormalThatTheBlockBeforeLeft) {
  TempFolder out;
  struct Case {
    const char* mode;
    size_t size;
    size_t at;  // where the vertex's tail stands
  };
  const Case cases[] = {{"0", 2865, 887}, {"1", 2730, 1244}, {"4", 5511, 1430}, {"5", 2730, 1244}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode);
    std::filesystem::path dest = out / ("m" + std::string(c.mode) + ".ogf");
    RunResult r = RunProgram(kLevels / "carried-binormal", {c.mode, dest.string()});
    // The level's visuals hold a damaged block, which the trace reports.
    EXPECT_EQ(r.status, 2) << r;
    std::vector<uint8_t> model = ReadFile(dest);
    ASSERT_EQ(model.size(), c.size);
    ASSERT_GE(model.size(), c.at + kVertex0Tail.size());
    EXPECT_TRUE(std::equal(kVertex0Tail.begin(), kVertex0Tail.end(), model.begin() + c.at));
    WalkModel(model);
  }
}

}  // namespace
}  // namespace morvane::test
