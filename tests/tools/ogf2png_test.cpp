// ogf2png end to end: pictures of hand-built models, decoded again with stb_image.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ogf/ogf_builder.h"
#include "ogf2png/picture.h"
#include "tools/png_image.h"
#include "tools/tool_runs.h"

namespace morvane {

// Found by argument-dependent lookup, so it lives beside Rgb.
std::ostream& operator<<(std::ostream& os, Rgb c) {
  // The channels are widened to int because a byte-sized one would be printed as a character.
  return os << "(" << int(c.r) << " " << int(c.g) << " " << int(c.b) << ")";
}

namespace {

using ogftest::BuildOgf;
using ogftest::OgfBytes;
using ogftest::Quad;
using ogftest::TestChild;
using ogftest::TestOgf;
using test::FileExists;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
using tooltest::Crashed;
using tooltest::RunResult;

// File names in args are relative to the folder, where the tests put the input and look for the
// output.
RunResult RunOgf2png(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  return test::RunExecutable(OGF2PNG_EXE, folder, args);
}

// A picture as rows of three-byte pixels, row 0 at the top. In one 64 wide, pixel (2, 1) starts at
// byte 3 * (64 + 2) = 198. Reading past the last byte throws, but an x beyond the width in an
// earlier row gives a pixel of the next row.
struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(uint32_t x, uint32_t y) const {
    size_t at = 3 * (size_t{y} * width + x);
    return {rgb.at(at), rgb.at(at + 1), rgb.at(at + 2)};
  }
};

Decoded DecodePng(const std::filesystem::path& path) {
  test::PngImage png = test::ReadPngFile(path);
  Decoded d;
  EXPECT_TRUE(png.ok);
  EXPECT_EQ(3, png.channels);
  d.width = static_cast<uint32_t>(png.width);
  d.height = static_cast<uint32_t>(png.height);
  // The decoder gives four bytes a pixel, and the fourth is dropped here. Adding 3 on the left
  // keeps the condition right for an empty picture, where size() - 3 would wrap round to a huge
  // number.
  for (size_t k = 0; k + 3 < png.rgba.size(); k += 4) {
    d.rgb.insert(d.rgb.end(), png.rgba.begin() + k, png.rgba.begin() + k + 3);
  }
  return d;
}

// Exact, with no tolerance: the colours in the file must match those Shade gives in this process
// to the last bit.
bool Same(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// How many pixels have each colour.
std::map<std::tuple<int, int, int>, size_t> Colours(const Decoded& d) {
  // A colour gets an entry only when a pixel has it, so the size of the map is the number of
  // different colours in the picture.
  std::map<std::tuple<int, int, int>, size_t> n;
  for (uint32_t y = 0; y < d.height; ++y) {
    for (uint32_t x = 0; x < d.width; ++x) {
      Rgb c = d.At(x, y);
      ++n[{c.r, c.g, c.b}];
    }
  }
  return n;
}

const float kUp[3] = {0, 1, 0};

// Writes the model, runs the tool on it and decodes the result before the folder goes out of
// scope. A failed run is recorded and gives a picture of size 0 by 0, on which At throws, so
// callers that go on to read pixels fail as well.
Decoded Draw(const TestOgf& model, const std::vector<std::string>& options = {}) {
  TempFolder dir;
  WriteFile(dir / "m.ogf", BuildOgf(model).bytes);
  std::vector<std::string> args{"m.ogf", "m.png"};
  args.insert(args.end(), options.begin(), options.end());
  RunResult r = RunOgf2png(dir, args);
  EXPECT_EQ(0, r.status) << r;
  EXPECT_EQ("", r.err);
  if (r.status != 0) return {};
  return DecodePng(dir / "m.png");
}

// A unit square seen from above fills the middle of the picture less the margin, in its
// texture's colour lit from straight above its face; whatever the normals say, as long as they
// are unit, or face normals where they are not.
TEST(Ogf2png, ASquareFacingUpCoversTheMiddleInItsShade) {
  // One way to change the vertices' normals. The expected shade is the same for the whole table,
  // because the square's own face points straight up.
  struct Normals {
    const char* name;
    std::function<void(OgfVertex&)> set;
  };
  const Normals normals[] = {
      {"unit", [](OgfVertex&) {}},
      {"marked for face normals", [](OgfVertex& v) { v.normal[0] = 2; }},
      {"zero", [](OgfVertex& v) { v.normal[0] = v.normal[1] = v.normal[2] = 0; }},
      {"not finite", [](OgfVertex& v) { v.normal[1] = std::numeric_limits<float>::quiet_NaN(); }},
      {"a little too long", [](OgfVertex& v) { v.normal[1] = 1.05f; }},
  };
  for (const Normals& n : normals) {
    SCOPED_TRACE(n.name);
    TestOgf model;
    model.children = {Quad(0, "floor", "s", 1)};
    for (OgfVertex& v : model.children[0].vertices) n.set(v);
    Decoded d = Draw(model, {"--size", "64"});
    ASSERT_EQ(64u, d.width);
    ASSERT_EQ(64u, d.height);
    const Rgb shade = Shade(TextureColour("floor"), kUp);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        // The square spans pixels 3.2 to 60.8: centres from 3.5 to 60.5.
        bool inside = x >= 3 && x <= 60 && y >= 3 && y <= 60;
        Rgb want = inside ? shade : kBackground;
        // The order matters: wrong goes up only for a pixel that differs, and it goes up for every
        // such pixel, while only the first five are reported. A picture that is wrong throughout
        // gives 5 messages and the full count.
        if (!Same(want, d.At(x, y)) && wrong++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << d.At(x, y) << ", want " << want;
        }
      }
    }
    EXPECT_EQ(0u, wrong);
  }
}

TEST(Ogf2png, ASquareFacingDownIsDrawnInTheAmbientLight) {
  TestOgf model;
  model.children = {Quad(0, "ceiling", "s", 1)};
  TestChild& c = model.children[0];
  for (OgfVertex& v : c.vertices) v.normal[1] = -1;
  // The triangles are wound the other way round to go with the normals set above, so that both say
  // the face points down.
  c.indices = {0, 2, 1, 0, 3, 2};
  Decoded d = Draw(model, {"--size", "16"});
  const float down[3] = {0, -1, 0};
  const Rgb shade = Shade(TextureColour("ceiling"), down);
  const Rgb base = TextureColour("ceiling");
  // A face turned away from the light keeps the ambient share of its colour, rounded to the
  // nearest whole number by adding a half before the cast.
  EXPECT_EQ(int(base.r * kAmbient + 0.5f), int(shade.r));
  EXPECT_TRUE(Same(shade, d.At(8, 8))) << d.At(8, 8);
}

TEST(Ogf2png, TheViewFromAboveIsNotMirrored) {
  // A small square at +x and +z of a large one: right and at the top of the picture.
  TestOgf model;
  model.children = {Quad(0, "big", "s", 0), Quad(1, "mark", "s", 1)};
  for (OgfVertex& v : model.children[1].vertices) {
    // Shrinks the unit square to 0.8 to 1 on both axes. At 100 pixels with a margin of 5, the
    // large square covers 5 to 95, so this one lies at x 77 to 95 and, with z running up the
    // picture, at y 5 to 23.
    v.pos[0] = 0.8f + v.pos[0] * 0.2f;
    v.pos[2] = 0.8f + v.pos[2] * 0.2f;
  }
  Decoded d = Draw(model, {"--size", "100"});
  ASSERT_EQ(100u, d.width);
  const Rgb mark = Shade(TextureColour("mark"), kUp);
  EXPECT_TRUE(Same(mark, d.At(90, 9))) << d.At(90, 9);
  // The two corners where the mark would be if x or z were mirrored.
  EXPECT_FALSE(Same(mark, d.At(9, 9)));
  EXPECT_FALSE(Same(mark, d.At(90, 90)));
}

TEST(Ogf2png, TwoTexturesGiveTwoColours) {
  TestOgf model;
  model.children = {Quad(0, "grass", "s", 0), Quad(1, "stone", "s", 0)};
  // Puts the squares side by side, a box 2 wide and 1 deep. In 80 pixels less a margin of 4 at
  // either side a square is 36 across: grass from 4 to 40 and stone from 40 to 76, so the points
  // below lie well inside.
  for (OgfVertex& v : model.children[1].vertices) v.pos[0] += 1;
  Decoded d = Draw(model, {"--size", "80"});
  const Rgb grass = Shade(TextureColour("grass"), kUp);
  const Rgb stone = Shade(TextureColour("stone"), kUp);
  EXPECT_FALSE(Same(grass, stone));
  EXPECT_TRUE(Same(grass, d.At(20, 40))) << d.At(20, 40);
  EXPECT_TRUE(Same(stone, d.At(60, 40))) << d.At(60, 40);
  auto colours = Colours(d);
  // Exactly three also means that edges are not blended: a smoothed border would add mixed
  // colours.
  EXPECT_EQ(3u, colours.size());  // the two and the background
}

TEST(Ogf2png, ColoursAreStableAcrossRuns) {
  // Pinned: a new hash would change every picture made before.
  const Rgb floor = TextureColour("floor");
  const Rgb wall = TextureColour("wall");
  EXPECT_TRUE(Same(Rgb{92, 230, 140}, floor)) << floor;
  EXPECT_TRUE(Same(Rgb{230, 92, 228}, wall)) << wall;
  EXPECT_FALSE(Same(floor, wall));
  // A name given as a literal and as a std::string must lead to the same colour.
  EXPECT_TRUE(Same(floor, TextureColour(std::string("floor"))));
  std::set<std::tuple<int, int, int>> seen;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
    Rgb c = TextureColour(name);
    seen.insert({c.r, c.g, c.b});
  }
  // One pair among the eight names may share a colour. The function need not keep names apart,
  // only make a clash rare.
  EXPECT_GE(seen.size(), 7u);
}

// A small square above a large one hides a part of it, whichever is drawn first: the upper one
// shows whole, as it does alone, and the lower one loses pixels.
TEST(Ogf2png, AModelBehindAnotherIsHidden) {
  TestChild low = Quad(0, "low", "s", 1);
  for (OgfVertex& v : low.vertices) {
    // Stretches the lower square to -1 to 2 on both axes, three times the width of the upper one
    // and centred below it.
    v.pos[0] = v.pos[0] * 3 - 1;
    v.pos[2] = v.pos[2] * 3 - 1;
  }
  TestChild high = Quad(1, "high", "s", 2);
  const Rgb high_colour = Shade(TextureColour("high"), kUp);
  const Rgb low_colour = Shade(TextureColour("low"), kUp);
  auto count = [](const Decoded& d, Rgb c) {
    auto colours = Colours(d);
    // The operator adds a zero for a colour that does not occur, so a missing colour counts as 0.
    // It changes the map, which is why that is a local copy.
    return colours[{c.r, c.g, c.b}];
  };
  for (const char* view : {"top", "iso"}) {
    SCOPED_TRACE(view);
    std::vector<std::string> options{"--view", view, "--size", "120"};
    // Alone, each in the frame of both: the other keeps its vertices and loses its triangles.
    TestOgf both;
    both.children = {low, high};
    TestOgf reversed;
    reversed.children = {high, low};
    // The ids are set again to follow the new order, so that the reversed model differs in its
    // drawing order and in nothing else that could upset the tool.
    reversed.children[0].id = 0;
    reversed.children[1].id = 1;
    TestOgf high_alone = both;
    // Clearing the indices and not the vertices leaves the box of the model as it was, and with it
    // the scale. Pixel counts could not be compared between pictures of different scale.
    high_alone.children[0].indices.clear();
    TestOgf low_alone = both;
    low_alone.children[1].indices.clear();
    Decoded d = Draw(both, options);
    Decoded r = Draw(reversed, options);
    EXPECT_EQ(d.rgb, r.rgb);
    size_t high_pixels = count(Draw(high_alone, options), high_colour);
    size_t low_pixels = count(Draw(low_alone, options), low_colour);
    // Without a lower bound the next check would also pass if the upper square were missing from
    // both pictures, as 0 equals 0.
    EXPECT_GT(high_pixels, 300u);
    EXPECT_EQ(high_pixels, count(d, high_colour));
    // From above the lower square loses about as many pixels as the upper one has: some 1296 of
    // 11664 at this size. Half of that is asked for, which leaves room for the slanted view, where
    // the upper one may stand partly over the background.
    EXPECT_LT(count(d, low_colour), low_pixels - high_pixels / 2);
    EXPECT_GT(count(d, low_colour), 300u);
  }
}

TEST(Ogf2png, AnEmptyModelGivesOnlyTheBackground) {
  struct Case {
    const char* name;
    std::function<void(TestOgf&)> shape;
  };
  const Case cases[] = {
      {"no children", [](TestOgf&) {}},
      {"a child without triangles",
       [](TestOgf& m) {
         m.children = {Quad(0, "t", "s", 0)};
         // The vertices stay, so this model has an extent but nothing to draw, while the first
         // case has neither.
         m.children[0].indices.clear();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestOgf model;
    c.shape(model);
    for (const char* view : {"top", "iso"}) {
      Decoded d = Draw(model, {"--view", view});
      // No --size is given, so this also checks the default of 512.
      ASSERT_EQ(512u, d.width);
      auto colours = Colours(d);
      ASSERT_EQ(1u, colours.size());
      EXPECT_EQ((std::tuple<int, int, int>{kBackground.r, kBackground.g, kBackground.b}),
                colours.begin()->first);
    }
  }
}

TEST(Ogf2png, DamagedInputsAndBadArgumentsGetAMessageAndStatus) {
  OgfBytes layout = BuildOgf(ogftest::SmallModel());
  // Works on a copy, so the cases that share layout still get the undamaged bytes. layout also
  // knows where the parts of the file begin, which lets a case overwrite one index in place.
  auto damaged = [&](std::function<void(OgfBytes&)> plant) {
    OgfBytes b = layout;
    plant(b);
    return b.bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> args;
    int status;
    std::string text;
  };
  // Starts with a line break, so that a message joined to it must end its line right there and be
  // followed by the usage.
  const std::string usage =
      "\nusage: ogf2png [--size N] [--view top|iso] [--textures DIR]... FILE.ogf OUT.png";
  const std::string size = "ogf2png: --size: ";
  // The sizes 0 and 8193 lie just outside the permitted range. In the same way the damaged index
  // is 4, the smallest that is wrong for 4 vertices, and the message has to name the very byte
  // where it was planted.
  const Case cases[] = {
      {"no arguments", {}, {}, 1, "ogf2png: FILE.ogf is required" + usage},
      {"one argument", layout.bytes, {"in.ogf"}, 1, "ogf2png: OUT.png is required" + usage},
      {"size zero",
       layout.bytes,
       {"in.ogf", "out.png", "--size", "0"},
       1,
       size + "'0' is not a whole number from 1 to 8192" + usage},
      {"size too large", layout.bytes, {"in.ogf", "out.png", "--size", "8193"}, 1, size + "'8193'"},
      {"size not a number", layout.bytes, {"in.ogf", "out.png", "--size", "12px"}, 1, size},
      {"size missing", layout.bytes, {"in.ogf", "out.png", "--size"}, 1, usage},
      {"unknown view",
       layout.bytes,
       {"in.ogf", "out.png", "--view", "side"},
       1,
       "ogf2png: --view: 'side' is neither top nor iso" + usage},
      {"missing input",
       {},
       {"none.ogf", "out.png"},
       1,
       "ogf2png: cannot read 'none.ogf': No such file or directory\n"},
      {"not a model",
       {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0},
       {"in.ogf", "out.png"},
       1,
       "ogf2png: 'in.ogf' is not a model file: "},
      {"index past the vertex count",
       damaged([&](OgfBytes& b) { ogftest::PutU16(b.bytes, layout.child[1].first_index, 4); }),
       {"in.ogf", "out.png"},
       1,
       "ogf2png: cannot draw 'in.ogf': 1 problem, the first at byte " +
           std::to_string(layout.child[1].first_index) +
           ": child 1: index 0 is 4, not below the vertex count 4\n"
           "ogf2png: 'ogfinfo --check in.ogf' lists every problem\n"},
      {"cut short",
       std::vector<uint8_t>(layout.bytes.begin(), layout.bytes.begin() + 400),
       {"in.ogf", "out.png"},
       1,
       "ogf2png: cannot draw 'in.ogf': "},
      {"destination in a missing folder",
       layout.bytes,
       {"in.ogf", "none/out.png"},
       1,
       "ogf2png: cannot create 'none/out.png': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    // The input is written even for cases that do not name it, so those fail for their arguments
    // and not for want of a file.
    WriteFile(dir / "in.ogf", c.bytes);
    RunResult r = RunOgf2png(dir, c.args);
    EXPECT_EQ(c.status, r.status) << r;
    EXPECT_FALSE(Crashed(r)) << r;
    EXPECT_NE(std::string::npos, r.err.find(c.text)) << r;
    EXPECT_EQ("", r.out) << r;
    EXPECT_FALSE(FileExists(dir / "out.png"));
  }
}

TEST(Ogf2png, ANonFiniteNormalIsNoBlockingProblem) {
  TestOgf model = ogftest::SmallModel();
  // The drawing can do without this value, so all 5 triangles of the model are still counted and
  // the status stays 0.
  model.children[1].vertices[0].normal[0] = std::numeric_limits<float>::quiet_NaN();
  TempFolder dir;
  WriteFile(dir / "m.ogf", BuildOgf(model).bytes);
  RunResult r = RunOgf2png(dir, {"m.ogf", "m.png", "--view", "iso", "--size", "32"});
  EXPECT_EQ(0, r.status) << r;
  EXPECT_EQ("writing 'm.png' [32 x 32, iso, children 3, triangles 5] OK\n", r.out);
  EXPECT_EQ(32u, DecodePng(dir / "m.png").width);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// One quad whose two triangles are repeated `copies` times: every copy covers the same pixels.
TestOgf Overdrawn(size_t copies) {
  TestChild quad = ogftest::Quad(0, "t", "s", 0);
  // The original six indices are set aside before the list is cleared, then appended once for each
  // copy. The vertices are not repeated: 400 copies are 2400 indices on the same four.
  std::vector<uint16_t> two = quad.indices;
  quad.indices.clear();
  for (size_t k = 0; k < copies; ++k)
    quad.indices.insert(quad.indices.end(), two.begin(), two.end());
  TestOgf model;
  model.children = {quad};
  return model;
}

TEST(Ogf2png, TheWorkOfAPictureIsBoundedByItsSize) {
  // One call of DrawModel with its limit. For the case with 200 copies the field drawn is not
  // read, since the number depends on the default budget, and only a range is checked.
  struct Case {
    const char* name;
    size_t copies;
    uint64_t pixel_tests;  // 0: the default budget
    bool unfinished;
    size_t drawn;
  };
  const Case cases[] = {
      {"ordinary overdraw", 10, 0, false, 20},
      {"no budget at all", 10, 1, true, 0},
      {"past the default", 200, 0, true, 0},  // how many are drawn is checked below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestOgf model = Overdrawn(c.copies);
    OgfBytes b = BuildOgf(model);
    OgfView view = ViewOgf(b.bytes.data(), b.bytes.size());
    Picture pic;
    DrawStats stats;
    DrawModel(view, Camera::kTop, 32, pic, stats, c.pixel_tests);
    EXPECT_EQ(c.unfinished, stats.unfinished);
    if (c.unfinished) {
      // The total counts the triangles that were left out too, two for each copy.
      EXPECT_EQ(2 * c.copies, stats.all_triangles);
    }
    if (c.copies == 200) {
      // Each copy tests about the box of the quad, 90 % of the picture across.
      EXPECT_GT(stats.triangles, kPixelTestsPerPixel);
      // If a triangle tests about the quad's box, 0.9 * 0.9 = 0.81 of the picture, a budget of N
      // tests a pixel lasts for some N / 0.81, or 1.23 N, triangles. That lies between the two
      // limits.
      EXPECT_LT(stats.triangles, 2 * kPixelTestsPerPixel);
    } else {
      EXPECT_EQ(c.drawn, stats.triangles);
    }
    bool drawn_any = !Same(pic.At(16, 16), kBackground);
    EXPECT_EQ(stats.triangles > 0, drawn_any);
  }
}

// A model of many faces that cover the whole picture is finished as it stands, with a word on
// standard error and status 2.
TEST(Ogf2png, AnUnfinishedPictureIsWrittenAndSaysSo) {
  TempFolder dir;
  WriteFile(dir / "m.ogf", BuildOgf(Overdrawn(400)).bytes);
  // Status 2 tells a picture that was cut off from a failure with status 1, which leaves no
  // picture. The number of triangles drawn is not pinned, so the text expected on standard output
  // stops just before it.
  RunResult r = RunOgf2png(dir, {"m.ogf", "m.png", "--size", "16"});
  EXPECT_EQ(2, r.status) << r;
  EXPECT_EQ(0u, r.err.find("ogf2png: the picture is unfinished: ")) << r;
  EXPECT_NE(std::string::npos, r.err.find(" of 800 triangles drawn")) << r;
  EXPECT_EQ(0u, r.out.find("writing 'm.png' [16 x 16, top, children 1, triangles ")) << r;
  Decoded d = DecodePng(dir / "m.png");
  EXPECT_FALSE(Same(d.At(8, 8), kBackground));
}

}  // namespace
}  // namespace morvane
