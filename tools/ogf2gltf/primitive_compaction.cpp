/*
 * Works out which vertices a child's triangles use and renumbers them without gaps. FirstUseOrder
 * walks the indices and builds the maps between old and new numbers; FindUsedVertices turns such a
 * map into a count and a box for Compact, and KeepUsedVertices gathers the vertex data by it. Both
 * rest on the same walk, so count and data agree when given the same child and index count.
 */
#include "ogf2gltf/primitive_compaction.h"

#include <algorithm>

#include "ogf/ogf_spans.h"
#include "platform/parallel_for.h"

namespace morvane {

namespace {

// 16-bit indices reach no further.
constexpr size_t kReach = 65536;

size_t Reach(const OgfChildView& c) {
  return std::min(c.present_vertices(), kReach);
}

}  // namespace

void FirstUseOrder(const OgfChildView& c, uint32_t indices, std::vector<uint32_t>& new_of_old,
                   std::vector<uint16_t>* old_of_new) {
  size_t reach = Reach(c);
  new_of_old.assign(reach, kUnusedVertex);
  if (old_of_new) old_of_new->clear();
  uint32_t next = 0;
  Cursor span = c.indices.window(0, size_t{indices} * kOgfIndexSize);
  uint16_t batch[3 * 256];
  for (size_t n; (n = TakeIndices(span, batch, 3 * 256)) > 0;) {
    for (size_t k = 0; k < n; ++k) {
      uint16_t i = batch[k];
      // An index out of reach or already numbered is passed over. Indices 5, 2, 5, 7 give 5 the
      // number 0, 2 the number 1 and 7 the number 2, with old_of_new holding 5, 2, 7.
      if (i >= reach || new_of_old[i] != kUnusedVertex) continue;
      new_of_old[i] = next++;
      if (old_of_new) old_of_new->push_back(i);
    }
  }
}

UsedVertices FindUsedVertices(const OgfChildView& c, uint32_t indices) {
  std::vector<uint32_t> new_of_old;
  FirstUseOrder(c, indices, new_of_old, nullptr);
  UsedVertices used;
  for (int k = 0; k < 3; ++k) {
    // The box starts inverted so that the first used vertex sets both ends; with none used it
    // stays inverted.
    used.pos_min[k] = OgfChildView::kInf;
    used.pos_max[k] = -OgfChildView::kInf;
  }
  Cursor span = c.vertices.window(0, new_of_old.size() * kOgfVertexSize);
  OgfVertex batch[256];
  size_t at = 0;
  for (size_t n; (n = TakeVertices(span, batch, 256)) > 0; at += n) {
    for (size_t k = 0; k < n; ++k) {
      if (new_of_old[at + k] == kUnusedVertex) continue;
      ++used.count;
      for (int d = 0; d < 3; ++d) {
        used.pos_min[d] = std::min(used.pos_min[d], batch[k].pos[d]);
        used.pos_max[d] = std::max(used.pos_max[d], batch[k].pos[d]);
      }
    }
  }
  return used;
}

std::vector<UsedVertices> FindUsedVertices(const OgfView& view, unsigned threads) {
  std::vector<UsedVertices> used(view.children.size());
  // Each child writes only its own slot, so the threads need no lock.
  ParallelFor(view.children.size(), 16, threads, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      const OgfChildView& c = view.children[k];
      used[k] = FindUsedVertices(c, static_cast<uint32_t>(c.present_indices() / 3 * 3));
    }
  });
  return used;
}

uint32_t Compact(GltfPrimitive& p, const UsedVertices& used) {
  p.compact = true;
  std::copy_n(used.pos_min, 3, p.pos_min);
  std::copy_n(used.pos_max, 3, p.pos_max);
  uint32_t dropped = p.vertices - used.count;
  p.vertices = used.count;
  return dropped;
}

void KeepUsedVertices(const OgfChildView& c, uint32_t indices, std::vector<float>& verts,
                      std::vector<float>& kept, std::vector<uint32_t>& new_of_old,
                      std::vector<uint16_t>& old_of_new) {
  FirstUseOrder(c, indices, new_of_old, &old_of_new);
  kept.resize(8 * old_of_new.size());
  for (size_t k = 0; k < old_of_new.size(); ++k) {
    std::copy_n(&verts[8 * size_t{old_of_new[k]}], 8, &kept[8 * k]);
  }
  // The swap leaves the old storage in kept, for a later call to reuse.
  verts.swap(kept);
}

}  // namespace morvane
