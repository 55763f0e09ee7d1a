/*
 * Picks the textures a picture needs and looks up their texels. Lightmap copies and children
 * without a whole triangle are left out, and each name is listed once, in order of first use.
 */
#include "ogf2png/texture_sampling.h"

#include <cmath>
#include <set>

#include "texture/lightmap_children.h"

namespace morvane {

namespace {

// The texel column or row of a coordinate, wrapped into [0, n).
uint32_t Wrapped(float t, uint32_t n) {
  if (!std::isfinite(t)) return 0;
  double f = double{t} - std::floor(double{t});  // in [0, 1), exactly for any float
  auto k = static_cast<uint32_t>(f * n);
  // A tiny negative coordinate such as -1e-30 rounds to f = 1, which gives k = n, one past the
  // last texel.
  return k < n ? k : n - 1;
}

}  // namespace

std::vector<std::string> PictureTextureNames(const OgfView& view) {
  std::vector<bool> lightmap = FindLightmapChildren(view);
  std::vector<std::string> names;
  std::set<std::string_view> seen;
  for (size_t k = 0; k < view.children.size(); ++k) {
    const OgfChildView& c = view.children[k];
    if (lightmap[k] || c.present_vertices() == 0 || c.present_indices() < 3) continue;
    if (seen.insert(c.texture).second) names.emplace_back(c.texture);
  }
  return names;
}

const uint8_t* NearestTexel(const RgbaImage& image, float u, float v) {
  uint32_t x = Wrapped(u, image.width);
  uint32_t y = Wrapped(v, image.height);
  return &image.rgba[4 * (size_t{y} * image.width + x)];
}

}  // namespace morvane
