// From a level to a glTF file: morvane converts, ogfinfo --check finds nothing, ogf2gltf exports,
// and the export reads back with every face turned the way its normals say.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "tools/tool_runs.h"
#ifdef OGF2GLTF_EXE
#include "tools/glb_file.h"
#endif

namespace morvane {
namespace {

using namespace levelkit;
using test::RunProgram;
using test::TempFolder;
using tooltest::Crashed;
using tooltest::RunOgfinfo;
using tooltest::RunResult;

// Four objects: two plain quads facing up, a triangle of packed vertices (byte normals) and one
// of vertices without normals (face normals in the normal conversion); one has a lightmap and
// one is a "prop_fake".
LevelBuilder TestLevel() {
  // Indices count from each object's first vertex: object 1 starts at vertex 4 and index 6, so its
  // 0, 1, 2 mean vertices 4, 5, 6. Objects 0 and 3 share shader 1, which leaves three shader ids
  // for four objects; the child counts below rely on that. The first face, (0 0 0), (0 0 1), (1 0
  // 1), has the cross product (0 1 0), like its stored normals; reordering its vertices or indices
  // could turn it over.
  return LevelBuilder()
      .Version(14)
      .Shaders({"def_shaders\\wall/brick\\wall_01", "def_vertex/floor_02,lmap_1_1",
                "def_vertex/bush_prop_fake"})
      .Visuals({
          Object(0).GContainer(0, 0, 4, 0, 0, 6).Head(0, 1, {0, 0, 0, 1, 0, 1}, {0.5f, 0, 0.5f}, 1),
          Object(1).GContainer(0, 4, 4, 0, 6, 6).Head(0, 2, {0, 1, 0, 1, 1, 1}, {0.5f, 1, 0.5f}, 1),
          Object(2).GContainer(1, 0, 3, 1, 0, 3).Head(0, 3, {0, 2, 0, 1, 2, 1}, {0.5f, 2, 0.5f}, 1),
          Object(3).GContainer(2, 0, 3, 1, 3, 3).Head(0, 1, {0, 0, 3, 1, 1, 3}, {0.5f, 0.5f, 3}, 1),
      })
      .GeomVertexBuffers({
          VBlock(PlainDecl())
              .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
              .Plain({0, 0, 1}, {0, 1, 0}, {0, 1})
              .Plain({1, 0, 1}, {0, 1, 0}, {1, 1})
              .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
              .Plain({0, 1, 0}, {0, 1, 0}, {0, 0})
              .Plain({0, 1, 1}, {0, 1, 0}, {0, 1})
              .Plain({1, 1, 1}, {0, 1, 0}, {1, 1})
              .Plain({1, 1, 0}, {0, 1, 0}, {1, 0}),
          VBlock(CompressedDecl())
              .Compressed({0, 2, 0}, {128, 255, 128, 0}, {}, {}, {0, 0}, {0, 0})
              .Compressed({0, 2, 1}, {128, 255, 128, 0}, {}, {}, {0, 1024}, {0, 0})
              .Compressed({1, 2, 1}, {128, 255, 128, 0}, {}, {}, {1024, 1024}, {0, 0}),
          VBlock(WithOffsets({El(d3d::kFloat3, d3d::kPosition), El(d3d::kFloat2, d3d::kTexcoord)}))
              .F32({0, 0, 3, 0, 0})
              .F32({0, 1, 3, 0, 1})
              .F32({1, 0, 3, 1, 0}),
      })
      .GeomIndexBuffers({IBlock({0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3}), IBlock({0, 1, 2, 0, 1, 2})})
      .Cform({-1, -1, -1, 5, 5, 5}, 0, 0);
}

// The callers start the text with a newline, so only beginnings of lines count; a match on the
// very first line would be missed.
size_t CountLines(const std::string& text, const std::string& start) {
  size_t n = 0;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) ++n;
  return n;
}

#ifdef OGF2GLTF_EXE
using tooltest::Vec3;

// Every face with an area turns its front (counter-clockwise in glTF) the way its normals point.
void ExpectFacesAgreeWithNormals(const std::filesystem::path& glb, size_t primitives) {
  // The primitives are counted first, or a child lost in the export would go unseen. A failed
  // assertion leaves this function only, not the calling test.
  tooltest::Glb m = tooltest::LoadGlb(glb);
  ASSERT_EQ(primitives, tooltest::PrimitiveCount(m));
  for (const nlohmann::json& p : tooltest::Primitives(m)) {
    std::vector<Vec3> pos = tooltest::ReadFloats(m, p.at("attributes").at("POSITION"));
    std::vector<Vec3> nor = tooltest::ReadFloats(m, p.at("attributes").at("NORMAL"));
    std::vector<uint16_t> index = tooltest::ReadIndices(m, p.at("indices"));
    for (size_t t = 0; t + 2 < index.size(); t += 3) {
      const Vec3& a = pos.at(index[t]);
      const Vec3& b = pos.at(index[t + 1]);
      const Vec3& c = pos.at(index[t + 2]);
      Vec3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      Vec3 e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      // The cross product of two edges points to the side from which a, b, c run
      // counter-clockwise; its length is twice the area.
      Vec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
             e1[0] * e2[1] - e1[1] * e2[0]};
      // A face without area has no direction to compare.
      if (std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < 1e-9) continue;
      for (size_t k = 0; k < 3; ++k) {
        const Vec3& vn = nor.at(index[t + k]);
        // Only the side is tested: a normal may lean up to 90 degrees away from that of the face.
        EXPECT_GT(n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2], 0) << "triangle " << t / 3;
      }
    }
  }
}
#endif

// The modes in the table add up: 1 is the optimized conversion, 2 drops the prop_fake, 4 brings in
// the lightmap. Mode 0 gives 4 children, mode 2 gives 4 - 1 = 3 and mode 4 gives 4 + 1 = 5.
// Optimized, three shader ids give 3, with the lightmap too (mode 5), and 3 - 1 = 2 without the
// prop_fake (mode 7).
struct Conversion {
  const char* mode;
  size_t children;
};

// Normal conversion: one child a textured object, one more for the lightmap (mode 4), none for
// the prop_fake (mode 2); optimized: one child per shader id.
const Conversion kConversions[] = {{"0", 4}, {"1", 3}, {"2", 3}, {"4", 5}, {"5", 3}, {"7", 2}};

// Each step reads the file the one before wrote, so a failed conversion or export ends the test at
// once.
TEST(RoundTrip, GeneratedLevelThroughEveryConversion) {
  TempFolder dir;
  TestLevel().WriteTo(dir);
  std::vector<std::string> exported;
  for (const Conversion& c : kConversions) {
    SCOPED_TRACE(std::string("mode ") + c.mode);
    std::string ogf = std::string("mode") + c.mode + ".ogf";
    RunResult conv = RunProgram(dir, {c.mode, ogf});
    ASSERT_EQ(0, conv.status) << conv;
    RunResult info = RunOgfinfo(dir, {"--check", ogf});
    EXPECT_EQ(0, info.status) << info;
    EXPECT_NE(std::string::npos, info.out.find("\ncheck: no problems\n")) << info;
    EXPECT_EQ(c.children, CountLines(info.out, "\n  child ")) << info;
#ifdef OGF2GLTF_EXE
    std::string glb = std::string("mode") + c.mode + ".glb";
    RunResult out = tooltest::RunOgf2gltf(dir, {ogf, glb});
    ASSERT_EQ(0, out.status) << out;
    EXPECT_FALSE(Crashed(out)) << out;
    ExpectFacesAgreeWithNormals(dir / glb, c.children);
    exported.push_back(glb);
#endif
  }
#ifdef OGF2GLTF_EXE
  // One run over all the exports, and last: it skips where Node is missing, and by then the other
  // checks have been made.
  tooltest::ExpectValidGltf(dir, exported);
#endif
}

TEST(RoundTrip, BundledSampleInBothConversions) {
  const std::filesystem::path sample = std::filesystem::path(MORVANE_SOURCE_DIR) / "samples/demo";
  if (!std::filesystem::exists(sample / "level")) GTEST_SKIP() << "no sample level";
  TempFolder dir;
  std::vector<std::string> exported;
  for (const char* mode : {"4", "5"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    // The conversion runs inside the sample folder, so the output is named through dir to land in
    // the temporary folder and not among the samples.
    std::string ogf = (dir / (std::string("demo") + mode + ".ogf")).string();
    RunResult conv = RunProgram(sample, {mode, ogf});
    ASSERT_EQ(0, conv.status) << conv;
    RunResult info = RunOgfinfo(dir, {"--check", ogf});
    EXPECT_EQ(0, info.status) << info;
    EXPECT_NE(std::string::npos, info.out.find("\ncheck: no problems\n")) << info;
#ifdef OGF2GLTF_EXE
    std::string glb = std::string("demo") + mode + ".glb";
    RunResult out = tooltest::RunOgf2gltf(dir, {ogf, glb});
    ASSERT_EQ(0, out.status) << out;
    // No child count is fixed for the sample; the listing supplies the number the export must
    // match.
    ExpectFacesAgreeWithNormals(dir / glb, CountLines(info.out, "\n  child "));
    exported.push_back(glb);
#endif
  }
#ifdef OGF2GLTF_EXE
  tooltest::ExpectValidGltf(dir, exported);
#endif
}

}  // namespace
}  // namespace morvane
