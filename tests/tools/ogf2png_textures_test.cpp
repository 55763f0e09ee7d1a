// ogf2png with textures: every pixel of a textured face is its nearest texel (wrapped), lit as a
// face of that colour; a face without its texture keeps its hue; cut-out texels show what lies
// below; lightmap copies do not cover the surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ogf/ogf_builder.h"
#include "ogf2png/picture.h"
#include "tools/png_image.h"
#include "tools/texture_fixtures.h"
#include "tools/tool_runs.h"

namespace morvane {
namespace {

using ddstest::TextureFixture;
using ogftest::BuildOgf;
using ogftest::Quad;
using ogftest::TestChild;
using ogftest::TestOgf;
using test::TempFolder;
using test::WriteFile;

constexpr int kSize = 250;
constexpr float kRepeat = 2;  // texture coordinates from 0 to 2: each texture twice across

// A unit quad facing up at x offset `x`, its texture repeated.
TestChild TexturedQuad(uint32_t id, const std::string& texture, float x, float y) {
  TestChild c = Quad(id, texture, "s", y);
  for (OgfVertex& v : c.vertices) {
    v.pos[0] += x;
    v.uv[0] *= kRepeat;
    v.uv[1] *= kRepeat;
  }
  c.header.bbox_min[0] += x;
  c.header.bbox_max[0] += x;
  return c;
}

bool Near(Rgb a, const uint8_t* b) {
  return std::abs(a.r - b[0]) <= 1 && std::abs(a.g - b[1]) <= 1 && std::abs(a.b - b[2]) <= 1;
}

TEST(Ogf2pngTextures, FacesShowTheirTexelsLit) {
  std::mt19937 rng(11);
  TextureFixture rgb = ddstest::UncompressedFixture(rng, "ui\\rgb", "UI/Rgb.dds", "R8G8B8", 7, 3);
  TextureFixture fence =
      ddstest::CompressedFixture(rng, "fence\\wire", "fence/wire.dds", kFourCcDxt1, 8, 8, false);
  ASSERT_TRUE(fence.alpha);
  TempFolder dir;
  ddstest::WriteFixtures(dir / "tex", {rgb, fence});
  TestOgf model;
  TestChild lit = TexturedQuad(0, rgb.name, 0, 1);
  TestChild lmap = lit;  // the converter's lightmap copy, lifted a little
  lmap.id = 1;
  lmap.texture = "lmap#9";
  for (OgfVertex& v : lmap.vertices) v.pos[1] += 0.01f;
  model.children = {lit, lmap, TexturedQuad(2, "wood\\moss_004", 2, 1),
                    TexturedQuad(3, fence.name, 4, 1)};
  WriteFile(dir / "m.ogf", BuildOgf(model).bytes);

  tooltest::RunResult r = tooltest::RunExecutable(
      OGF2PNG_EXE, dir, {"m.ogf", "m.png", "--size", std::to_string(kSize), "--textures", "tex"});
  ASSERT_EQ(2, r.status) << r;
  // The lightmap copy is not drawn, nor its texture looked up.
  EXPECT_EQ("texture not found: 'wood\\moss_004' (wood/moss_004.dds)\n", r.err);
  EXPECT_EQ("writing 'm.png' [250 x 250, top, children 3, triangles 6] OK\n", r.out);
  test::PngImage png = test::ReadPngFile(dir / "m.png");
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(kSize, png.width);

  // The box is x 0 to 5 and z 0 to 1, framed with its margin; z runs up the picture.
  const float scale = kSize * (1 - 2 * kMargin) / 5;
  const float up[3] = {0, 1, 0};
  const Rgb moss = Shade(TextureColour("wood\\moss_004"), up);
  size_t checked[3] = {};
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      float x = (float(px) + 0.5f - kSize / 2.0f) / scale + 2.5f;
      float z = 0.5f - (float(py) + 0.5f - kSize / 2.0f) / scale;
      int quad = int(std::floor(x / 2));
      float fx = x - 2 * float(quad);
      if (quad < 0 || quad > 2 || fx < 0.02f || fx > 0.98f || z < 0.02f || z > 0.98f) continue;
      const uint8_t* got = &png.rgba[4 * (size_t(py) * kSize + size_t(px))];
      SCOPED_TRACE("pixel " + std::to_string(px) + " " + std::to_string(py));
      if (quad == 1) {
        EXPECT_TRUE(Near(moss, got));
        ++checked[1];
        continue;
      }
      const TextureFixture& t = quad == 0 ? rgb : fence;
      // Away from the texel borders only, where rounding could pick the neighbour.
      float tu = fx * kRepeat * float(t.width), tv = z * kRepeat * float(t.height);
      if (std::fabs(tu - std::round(tu)) < 0.1f || std::fabs(tv - std::round(tv)) < 0.1f) continue;
      size_t col = size_t(std::floor(tu)) % t.width, row = size_t(std::floor(tv)) % t.height;
      const uint8_t* texel = &t.rgba[4 * (row * t.width + col)];
      Rgb want = texel[3] < 128 ? kBackground : Shade({texel[0], texel[1], texel[2]}, up);
      EXPECT_TRUE(Near(want, got))
          << int(got[0]) << " " << int(got[1]) << " " << int(got[2]) << " for " << int(want.r)
          << " " << int(want.g) << " " << int(want.b);
      ++checked[quad];
    }
  }
  for (size_t n : checked) EXPECT_GT(n, 500u);

  // The images are read a thread's worth at a time: one at a time, the same picture.
  setenv("MORVANE_THREADS", "1", 1);
  tooltest::RunResult one = tooltest::RunExecutable(
      OGF2PNG_EXE, dir, {"m.ogf", "one.png", "--size", std::to_string(kSize), "--textures", "tex"});
  unsetenv("MORVANE_THREADS");
  EXPECT_EQ(2, one.status) << one;
  EXPECT_TRUE(test::ReadFile(dir / "one.png") == test::ReadFile(dir / "m.png"));
}

}  // namespace
}  // namespace morvane
