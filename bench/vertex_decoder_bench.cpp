// Vertex decoding speed per declaration kind, in vertices per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vertex/vertex_decoder.h"

namespace morvane {
namespace {

VertexDeclaration Declaration(int kind) {
  VertexDeclaration d;
  auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
    d.el[d.n++] = VertexElement{type, 0, usage, index};
  };
  switch (kind) {
    case 0:  // compressed: what most levels use
      add(FLOAT3, POSITION, 0);
      add(D3DCOLOR, NORMAL, 0);
      add(D3DCOLOR, TANGENT, 0);
      add(D3DCOLOR, BINORMAL, 0);
      add(SHORT2, TEXCOORD, 0);
      add(SHORT2, TEXCOORD, 1);
      break;
    case 1:  // plain position and texture coordinates, no normal
      add(FLOAT3, POSITION, 0);
      add(FLOAT2, TEXCOORD, 0);
      break;
    default:  // an unusual layout that goes through the general decoder
      add(FLOAT3, POSITION, 0);
      add(FLOAT3, NORMAL, 0);
      add(SHORT4, TEXCOORD, 0);
      break;
  }
  AnalyseDeclaration(d);
  return d;
}

void BM_DecodeVertices(benchmark::State& state) {
  VertexDeclaration decl = Declaration(static_cast<int>(state.range(0)));
  constexpr uint32_t kCount = 65536;
  std::vector<uint8_t> bytes(size_t{kCount} * decl.stride);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 37 + 11);
  // Keep the floats finite and ordinary so timing is not skewed by special values.
  for (size_t v = 0; v < kCount; ++v) {
    float p[3] = {float(v), float(v % 7), float(v % 13)};
    std::memcpy(&bytes[v * decl.stride], p, sizeof p);
  }
  std::vector<LevVertex> out(kCount);
  for (auto _ : state) {
    DecodeState s;
    DecodeVertices(decl, Cursor(bytes.data(), bytes.size()), kCount, s, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodeVertices)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace morvane
