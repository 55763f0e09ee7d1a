// How fast the generator encodes vertices, per vertex layout (the label names it), and
// triangles.
#include <benchmark/benchmark.h>

#include "byte_sink.h"
#include "geometry.h"
#include "level_plan.h"
#include "vertex_encoding.h"
#include "vertex_layouts.h"

namespace morvane::mklevel {
namespace {

// The vertex count fixes the rest: the columns follow from it, and each triangle of that grid adds
// three indices. `layout` keeps its default here, so BM_WriteVertices has to set it afterwards.
Geometry Piece(uint32_t v_cnt) {
  Geometry g;
  g.v_cnt = v_cnt;
  g.columns = GridColumns(v_cnt, 1500);
  g.i_cnt = 3 * GridTriangles(v_cnt, g.columns);
  g.stream = 42;
  return g;
}

void BM_WriteVertices(benchmark::State& state) {
  Geometry g = Piece(65536);
  g.layout = static_cast<uint32_t>(state.range(0));
  ByteSink sink;
  if (!OpenSink(sink, "/dev/null")) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  // The sink is opened before the loop and closed after it, so neither step is timed.
  for (auto _ : state) WriteVertices(sink, g);
  CloseSink(sink);
  state.SetLabel(kLayouts[g.layout].name);
  state.SetItemsProcessed(state.iterations() * g.v_cnt);
  state.SetBytesProcessed(state.iterations() * g.v_cnt * Stride(g.layout));
}
BENCHMARK(BM_WriteVertices)->ArgName("layout")->DenseRange(0, kLayoutCount - 1);

void BM_WriteTriangles(benchmark::State& state) {
  Geometry g = Piece(65536);
  ByteSink sink;
  if (!OpenSink(sink, "/dev/null")) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  for (auto _ : state) WriteTriangles(sink, g);
  CloseSink(sink);
  // Piece() made i_cnt three times the triangle count, so dividing by 3 reports triangles, not
  // indices.
  state.SetItemsProcessed(state.iterations() * (g.i_cnt / 3));
}
BENCHMARK(BM_WriteTriangles);

}  // namespace
}  // namespace morvane::mklevel
