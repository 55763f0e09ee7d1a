/*
 * Marks the children that repeat the child just before them in all that is compared here except
 * the texture, which must differ. Cheap fields are compared first, the index bytes last.
 */
#include "texture/lightmap_children.h"

#include <cstring>

namespace morvane {

namespace {

// Floats are compared as bytes, so a NaN equals an identical NaN, while 0 and -0 differ.
bool SameHeader(const OgfVisualHeader& a, const OgfVisualHeader& b) {
  return a.format_version == b.format_version && a.visual_type == b.visual_type &&
         a.shader_id == b.shader_id &&
         std::memcmp(a.bbox_min, b.bbox_min, sizeof a.bbox_min) == 0 &&
         std::memcmp(a.bbox_max, b.bbox_max, sizeof a.bbox_max) == 0 &&
         std::memcmp(a.sphere_centre, b.sphere_centre, sizeof a.sphere_centre) == 0 &&
         std::memcmp(&a.sphere_radius, &b.sphere_radius, sizeof a.sphere_radius) == 0;
}

bool IsCopyOf(const OgfChildView& lmap, const OgfChildView& base) {
  if (lmap.shader != base.shader || lmap.texture == base.texture ||
      lmap.vertex_count != base.vertex_count || lmap.index_count != base.index_count ||
      lmap.indices.size() != base.indices.size() || !SameHeader(lmap.header, base.header)) {
    return false;
  }
  // Copies of the cursors, so the view's own keep their position.
  Cursor a = lmap.indices;
  Cursor b = base.indices;
  while (a.left() >= 4 && b.left() >= 4) {
    if (a.u32() != b.u32()) return false;
  }
  // Compares the last bytes, three at most. Both spans have equal length, so they run out at the
  // same step.
  return a.left() == b.left() && a.u8() == b.u8() && a.u8() == b.u8() && a.u8() == b.u8();
}

}  // namespace

std::vector<bool> FindLightmapChildren(const OgfView& view) {
  std::vector<bool> lightmap(view.children.size(), false);
  for (size_t k = 1; k < view.children.size(); ++k) {
    // A marked child cannot serve as a base: of three matching children in a row, only the second
    // is marked.
    lightmap[k] = !lightmap[k - 1] && IsCopyOf(view.children[k], view.children[k - 1]);
  }
  return lightmap;
}

}  // namespace morvane
