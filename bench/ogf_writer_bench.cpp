// Conversion speed from a level held in memory to a model held in memory, in bytes written per
// second: the writers and the stages before them, without any disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "levelkit/level_builder.h"

namespace morvane {
namespace {

using namespace levelkit;

// 400 objects of 500 vertices and 600 indices each, in one compressed vertex block.
MemoryLevel MakeLevel() {
  constexpr uint32_t kObjects = 400, kVerts = 500, kInds = 600;
  std::vector<std::string> shaders;
  for (int s = 0; s < 8; ++s)
    shaders.push_back("sh" + std::to_string(s) + "/tex" + std::to_string(s) + ",lm");
  std::vector<Object> objects;
  for (uint32_t o = 0; o < kObjects; ++o) {
    objects.push_back(Object(o)
                          .GContainer(0, o * kVerts, kVerts, 0, o * kInds, kInds)
                          .Head(0, static_cast<uint16_t>(1 + o % 8)));
  }
  VBlock vb(CompressedDecl());
  for (uint32_t v = 0; v < kObjects * kVerts; ++v) {
    vb.Compressed({float(v), float(v % 10), float(v % 7)}, {10, 200, 30, 0}, {0, 0, 0, 128},
                  {0, 0, 0, 64}, {int16_t(v % 1000), 7}, {100, 200});
  }
  std::vector<uint16_t> inds;
  for (uint32_t o = 0; o < kObjects; ++o) {
    for (uint32_t k = 0; k < kInds; ++k) inds.push_back(static_cast<uint16_t>((k * 7) % kVerts));
  }
  LevelBuilder b;
  b.Version(14).Shaders(shaders).Visuals(objects).GeomVertexBuffers({vb}).GeomIndexBuffers(
      {IBlock(inds)});
  MemoryLevel level;
  level.level = b.LevelBytes();
  level.geom = b.GeomBytes();
  return level;
}

void BM_Convert(benchmark::State& state) {
  static const MemoryLevel level = MakeLevel();
  std::string mode = std::to_string(state.range(0));
  FILE* sink = std::fopen("/dev/null", "w");
  std::vector<uint8_t> model;
  for (auto _ : state) {
    auto m = std::make_unique<LevelModel>();
    RunRequest rq;
    rq.args = {mode, "bench.ogf"};
    rq.memory_level = &level;
    rq.memory_output = &model;
    rq.out = sink;
    rq.key_wait = false;
    if (Run(*m, rq) != 0) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(model.data());
  }
  std::fclose(sink);
  state.SetBytesProcessed(state.iterations() * int64_t(model.size()));
}
// Normal, normal with lightmap children, optimized.
BENCHMARK(BM_Convert)->ArgName("mode")->Arg(0)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane
