#pragma once
// A picture of a model drawn straight from its view: an orthographic camera that frames the
// model's box, a depth buffer, and flat Lambert shading in one colour per texture name.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ogf/ogf_view.h"
#include "ogf2png/texture_sampling.h"

namespace morvane {

enum class Camera {
  kTop,  // looking down -y (the engine's up axis), +x to the right, +z up the picture
  kIso,  // from the front, left and above, along (1, -1, 1)
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

inline constexpr Rgb kBackground{64, 64, 64};
// Where the light comes from (towards it), in the engine's frame, and how much of it reaches a
// face that it does not see.
inline constexpr float kLightDirection[3] = {-0.3f, 1.0f, -0.5f};
inline constexpr float kAmbient = 0.25f;
inline constexpr float kDiffuse = 0.75f;
// The part of the picture's width and height left empty around the model's box, on each side.
inline constexpr float kMargin = 0.05f;

struct Picture {
  int size = 0;
  std::vector<uint8_t> rgb;  // size * size pixels, rows from the top
  std::vector<float> depth;  // distance along the view, smaller is nearer

  Rgb At(int x, int y) const {
    size_t at = 3 * (size_t(y) * size_t(size) + size_t(x));
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

// How many pixels may be tested against triangles, per pixel of the picture: past it the picture
// is finished as it stands, so that a model of many large overlapping faces takes a bounded time.
// Ordinary models test a few pixels per pixel.
inline constexpr uint64_t kPixelTestsPerPixel = 64;

struct DrawStats {
  size_t children = 0;       // children with at least one whole triangle
  size_t triangles = 0;      // whole triangles drawn or found outside the picture
  bool unfinished = false;   // the pixel tests ran out before every triangle was drawn
  size_t all_triangles = 0;  // whole triangles in the model, when unfinished
};

// A colour of its own for every texture name, the same on every run and machine.
Rgb TextureColour(std::string_view texture);

// The colour of a face of that base colour whose unit normal is n (in the engine's frame).
Rgb Shade(Rgb base, const float n[3]);

// Draws every whole triangle of every child into a size x size picture, within `pixel_tests`
// (0: kPixelTestsPerPixel for each of its pixels). The view must have no blocking problem (every
// index below its child's vertex count, every position finite).
void DrawModel(const OgfView& view, Camera camera, int size, Picture& picture, DrawStats& stats,
               uint64_t pixel_tests = 0);
// The same with each face's texture where `textures` has it (nearest texel, lit like a face of
// its colour), and without the lightmap copies when it says so.
void DrawModel(const OgfView& view, Camera camera, int size, const PictureTextures* textures,
               Picture& picture, DrawStats& stats, uint64_t pixel_tests = 0);

}  // namespace morvane
