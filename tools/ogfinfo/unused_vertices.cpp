/*
 * Counts vertices left unnamed by their child's whole triangles. Children are handled in parallel
 * ranges, and each child marks the vertices it names in a byte array.
 */
#include "ogfinfo/unused_vertices.h"

#include <atomic>
#include <vector>

#include "ogf/ogf_spans.h"
#include "platform/parallel_for.h"

namespace morvane {

namespace {

uint64_t UnusedInChild(const OgfChildView& c, std::vector<uint8_t>& used) {
  size_t present = c.present_vertices();
  used.assign(present, 0);
  uint64_t named = 0;
  // Dividing and multiplying by 3 drops a trailing partial triangle: 8 indices are read as 6.
  Cursor span = c.indices.window(0, c.present_indices() / 3 * 3 * kOgfIndexSize);
  uint16_t batch[3 * 256];
  for (size_t n; (n = TakeIndices(span, batch, 3 * 256)) > 0;) {
    for (size_t k = 0; k < n; ++k) {
      // Indices beyond the present vertices are ignored and repeats count once, so named never
      // exceeds present and the subtraction cannot wrap.
      if (batch[k] < present && !used[batch[k]]) {
        used[batch[k]] = 1;
        ++named;
      }
    }
  }
  return present - named;
}

}  // namespace

uint64_t UnusedVertices(const OgfView& view, unsigned threads) {
  std::atomic<uint64_t> total{0};
  ParallelFor(view.children.size(), 64, threads, [&](size_t begin, size_t end) {
    // The array is reused within a range, and the shared total is touched once per range.
    std::vector<uint8_t> used;
    uint64_t sum = 0;
    for (size_t k = begin; k < end; ++k) sum += UnusedInChild(view.children[k], used);
    total += sum;
  });
  return total;
}

}  // namespace morvane
