// Vertex decoding speed for every vertex layout the level generator writes, in vertices per
// second; the label names the layout.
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

void BM_DecodeVertices(benchmark::State& state) {
  uint32_t layout = static_cast<uint32_t>(state.range(0));
  VertexDeclaration decl = Declaration(mklevel::kLayouts[layout]);
  mklevel::Geometry g;
  g.layout = layout;
  g.v_cnt = 65536;
  g.columns = mklevel::GridColumns(g.v_cnt, 1500);
  g.stream = 42;
  std::vector<uint8_t> bytes(size_t{g.v_cnt} * decl.stride);
  mklevel::EncodeVertices(g, bytes.data());
  std::vector<LevVertex> out(g.v_cnt);
  for (auto _ : state) {
    DecodeState s;
    DecodeVertices(decl, Cursor(bytes.data(), bytes.size()), g.v_cnt, s, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(mklevel::kLayouts[layout].name);
  state.SetItemsProcessed(state.iterations() * g.v_cnt);
  state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodeVertices)->ArgName("layout")->DenseRange(0, mklevel::kLayoutCount - 1);

}  // namespace
}  // namespace morvane
