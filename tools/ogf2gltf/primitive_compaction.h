#pragma once
// A primitive that holds only the vertices its triangles use, renumbered in the order the
// triangles first name them.
#include <cstdint>
#include <vector>

#include "ogf/ogf_view.h"
#include "ogf2gltf/gltf_export.h"

namespace morvane {

inline constexpr uint32_t kUnusedVertex = UINT32_MAX;

struct UsedVertices {
  uint32_t count = 0;
  float pos_min[3] = {};  // of the used positions, in the model's frame
  float pos_max[3] = {};
};

// The vertices named by the child's first `indices` indices (whole triangles).
UsedVertices FindUsedVertices(const OgfChildView& c, uint32_t indices);
// The same for every child's whole triangles, on up to `threads` threads.
std::vector<UsedVertices> FindUsedVertices(const OgfView& view, unsigned threads);

// Makes the primitive compact: its used vertices only, and their box; how many it drops.
uint32_t Compact(GltfPrimitive& p, const UsedVertices& used);

// new_of_old: each reachable vertex's new number, or kUnusedVertex; old_of_new the reverse.
void FirstUseOrder(const OgfChildView& c, uint32_t indices, std::vector<uint32_t>& new_of_old,
                   std::vector<uint16_t>* old_of_new);

// Keeps the used vertices of `verts` (8 floats each, as the model numbers them) in their new
// order; `kept` is scratch.
void KeepUsedVertices(const OgfChildView& c, uint32_t indices, std::vector<float>& verts,
                      std::vector<float>& kept, std::vector<uint32_t>& new_of_old,
                      std::vector<uint16_t>& old_of_new);

}  // namespace morvane
