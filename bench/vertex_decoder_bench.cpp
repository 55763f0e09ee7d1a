// Vertex decoding speed for every vertex layout the level generator writes, in vertices per
// second; the label names the layout. BM_Reference is the decoder that goes element by element,
// BM_Plan the compiled plan that the conversion uses.
#include <benchmark/benchmark.h>

#include <vector>

#include "geometry.h"
#include "vertex/vertex_decoder.h"
#include "vertex_encoding.h"
#include "vertex_layouts.h"

namespace morvane {
namespace {

VertexDeclaration Declaration(const mklevel::Layout& layout) {
  VertexDeclaration d;
  for (uint32_t i = 0; i < layout.n; ++i) {
    const mklevel::LayoutElement& e = layout.el[i];
    d.el[d.n++] = VertexElement{e.type, 0, e.usage, e.usage_index};
  }
  AnalyseDeclaration(d);
  return d;
}

struct Block {
  VertexDeclaration decl;
  std::vector<uint8_t> bytes;
  uint32_t count = 65536;
};

Block MakeBlock(uint32_t layout) {
  Block b;
  b.decl = Declaration(mklevel::kLayouts[layout]);
  mklevel::Geometry g;
  g.layout = layout;
  g.v_cnt = b.count;
  g.columns = mklevel::GridColumns(g.v_cnt, 1500);
  g.stream = 42;
  b.bytes.resize(size_t{g.v_cnt} * b.decl.stride);
  mklevel::EncodeVertices(g, b.bytes.data());
  return b;
}

void Report(benchmark::State& state, uint32_t layout, const Block& b) {
  state.SetLabel(mklevel::kLayouts[layout].name);
  state.SetItemsProcessed(state.iterations() * b.count);
  state.SetBytesProcessed(state.iterations() * int64_t(b.bytes.size()));
}

void BM_Reference(benchmark::State& state) {
  uint32_t layout = static_cast<uint32_t>(state.range(0));
  Block b = MakeBlock(layout);
  std::vector<LevVertex> out(b.count);
  for (auto _ : state) {
    WorkingValues s;
    DecodeVertices(b.decl, Cursor(b.bytes.data(), b.bytes.size()), b.count, s, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, layout, b);
}
BENCHMARK(BM_Reference)->ArgName("layout")->DenseRange(0, mklevel::kLayoutCount - 1);

// In records of 4096 vertices, as the writers read them.
void BM_Plan(benchmark::State& state) {
  uint32_t layout = static_cast<uint32_t>(state.range(0));
  Block b = MakeBlock(layout);
  std::vector<LevVertex> out(b.count);
  VertexSource src;
  src.data = b.bytes.data();
  src.size = b.bytes.size();
  src.count = b.count;
  src.decl = b.decl;
  for (auto _ : state) {
    for (uint32_t first = 0; first < b.count; first += 4096) {
      DecodePacked(src, first, 4096, out.data() + first);
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, layout, b);
}
BENCHMARK(BM_Plan)->ArgName("layout")->DenseRange(0, mklevel::kLayoutCount - 1);

}  // namespace
}  // namespace morvane
