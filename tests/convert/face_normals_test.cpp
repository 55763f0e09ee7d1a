// Face normals: the unit normal of one triangle, and the pass that gives it to marked vertices.
#include "convert/face_normals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ogf/ogf_reader.h"
#include "support/in_memory_run.h"
#include "support/model_records.h"
#include "support/model_walk.h"
#include "support/trace_capture.h"
#include "vertex/child_vertices.h"

namespace morvane {
namespace {

using test::TraceCapture;

uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

TEST(ComputeFaceNormal, UnitNormalsAsExactBitPatterns) {
  struct Case {
    const char* name;
    Vec3 a, b, c;
    uint32_t x, y, z;
  };
  const Case cases[] = {
      {"counter_clockwise_in_xy", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0, 0x3F800000},
      {"clockwise_in_xy", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0, 0, 0xBF800000},
      {"length_of_n_does_not_matter", {0, 0, 0}, {0, 0, 2}, {2, 0, 0}, 0, 0x3F800000, 0},
      {"moved_away_from_the_origin", {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, 0, 0, 0x3F800000},
      // n = (0, -1, 1), scaled by the single-precision value nearest to 1 / sqrt(2).
      {"diagonal", {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, 0, 0xBF3504F3, 0x3F3504F3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 n = ComputeFaceNormal(c.a, c.b, c.c);
    EXPECT_EQ(Bits(n.x), c.x);
    EXPECT_EQ(Bits(n.y), c.y);
    EXPECT_EQ(Bits(n.z), c.z);
  }
}

// e1 = (5.75, -2, 5.25), e2 = (5.375, -0.125, -1.25), n = (3.15625, 35.40625, 10.03125), all
// exact; the expected values are the singles nearest to n / |n|. Evaluated in single precision
// throughout, x comes out one unit larger (0x3DAF02AA).
TEST(ComputeFaceNormal, RoundedToSinglePrecisionOnceAtTheEnd) {
  Vec3 n = ComputeFaceNormal({-5, -1, 0.75f}, {0.75f, -3, 6}, {0.375f, -1.125f, -0.5f});
  EXPECT_EQ(Bits(n.x), 0x3DAF02A9u);
  EXPECT_EQ(Bits(n.y), 0x3F756789u);
  EXPECT_EQ(Bits(n.z), 0x3E8B0E28u);
}

TEST(ComputeFaceNormal, DegenerateTrianglesGiveNonFiniteComponents) {
  struct Case {
    const char* name;
    Vec3 a, b, c;
  };
  const Case cases[] = {
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
      {"two_points_coincide", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}},
      {"all_points_coincide", {7, 7, 7}, {7, 7, 7}, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 n = ComputeFaceNormal(c.a, c.b, c.c);
    EXPECT_FALSE(std::isfinite(n.x));
    EXPECT_FALSE(std::isfinite(n.y));
    EXPECT_FALSE(std::isfinite(n.z));
  }
}

// ---- The pass ---------------------------------------------------------------------------------

constexpr float kUnmarked = 0.25f;

LevVertex V(float x, float y, float z, float nx = kNormalMarker, float ny = 0, float nz = 0) {
  return LevVertex{x, y, z, nx, ny, nz, x + 10, y + 20, 0.5f, 0.75f};
}

struct Normal {
  float x, y, z;
};
constexpr Normal kUp{0, 0, 1};
constexpr Normal kDown{0, 0, -1};

std::unique_ptr<LevelModel> Model() {
  auto m = std::make_unique<LevelModel>();
  morvane::test::ReserveObjectTable(*m);
  return m;
}

ObjRecord& AddRecord(LevelModel& m, std::vector<LevVertex> verts, std::vector<uint16_t> inds) {
  ObjRecord& r = morvane::test::AddRecord(m);
  r.sh_id = 1;
  r.range[0].v_cnt = static_cast<uint32_t>(verts.size());
  r.range[0].i_cnt = static_cast<uint32_t>(inds.size());
  r.verts = std::move(verts);
  r.inds = std::move(inds);
  return r;
}

// The pass's lines, and the normals each record gets as it is written, here given to the
// records' own copies.
std::string RunPass(LevelModel& m) {
  TraceCapture trace;
  Trace t;
  t.out = trace.out();
  PrintFaceNormalLines(m, t);
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    ObjRecord& rec = m.objects[j];
    if (!rec.verts) continue;
    std::vector<uint16_t> inds;
    RecordIndices(rec, inds);
    FaceNormals(rec, *rec.verts, inds);
  }
  return trace.Take();
}

void ExpectNormal(const LevVertex& v, Normal n, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(Bits(v.nx), Bits(n.x));
  EXPECT_EQ(Bits(v.ny), Bits(n.y));
  EXPECT_EQ(Bits(v.nz), Bits(n.z));
}

TEST(FaceNormalPass, PrintsOneProgressLinePerRecordThenANewline) {
  auto m = Model();
  AddRecord(*m, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
  AddRecord(*m, {}, {});
  m->objects[1].sh_id = 0;  // textured or not, every record gets its line
  AddRecord(*m, {V(0, 0, 0)}, {});
  EXPECT_EQ(RunPass(*m),
            "obj[00001 of 00003], making normales ... OK\r"
            "obj[00002 of 00003], making normales ... OK\r"
            "obj[00003 of 00003], making normales ... OK\r"
            "\n");

  auto empty = Model();
  EXPECT_EQ(RunPass(*empty), "\n");
}

TEST(FaceNormalPass, MarkedFirstVertexGivesAllThreeTheFaceNormal) {
  auto m = Model();
  // Only the first vertex's normal x is looked at: y and z of the marker are anything.
  AddRecord(*m, {V(0, 0, 0, 2.0f, 7.5f, -3.0f), V(1, 0, 0, kUnmarked), V(0, 1, 0, kUnmarked)},
            {0, 1, 2});
  RunPass(*m);
  const std::vector<LevVertex>& v = *m->objects[0].verts;
  for (const LevVertex& x : v) ExpectNormal(x, kUp, "vertex");
  // Positions and texture coordinates stay as they were.
  EXPECT_EQ(v[1].px, 1.0f);
  EXPECT_EQ(v[1].u, 11.0f);
  EXPECT_EQ(v[1].v, 20.0f);
  EXPECT_EQ(v[1].lu, 0.5f);
  EXPECT_EQ(v[1].lv, 0.75f);
  EXPECT_EQ(*m->objects[0].inds, (std::vector<uint16_t>{0, 1, 2}));
}

TEST(FaceNormalPass, OnlyExactlyTwoMarksTheFirstVertex) {
  struct Case {
    const char* name;
    float first_nx;
    bool replaced;
  };
  const Case cases[] = {
      {"exactly_2", 2.0f, true},        {"just_below", 1.999999f, false},
      {"just_above", 2.000001f, false}, {"unit_normal", 1.0f, false},
      {"minus_2", -2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Model();
    // The second and third vertices carry the marker: it does not matter there.
    AddRecord(*m, {V(0, 0, 0, c.first_nx, 0.5f, 0.5f), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
    RunPass(*m);
    const std::vector<LevVertex>& v = *m->objects[0].verts;
    if (c.replaced) {
      for (const LevVertex& x : v) ExpectNormal(x, kUp, "vertex");
    } else {
      ExpectNormal(v[0], {c.first_nx, 0.5f, 0.5f}, "first");
      ExpectNormal(v[1], {kNormalMarker, 0, 0}, "second");
      ExpectNormal(v[2], {kNormalMarker, 0, 0}, "third");
    }
  }
}

TEST(FaceNormalPass, SharedVertexEndsWithTheLastTrianglesNormal) {
  auto m = Model();
  // Vertices 0 and 1 are in both triangles. The first faces up; the second starts at vertex 3,
  // still marked, and faces down.
  AddRecord(*m, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, -1, 0)}, {0, 1, 2, 3, 0, 1});
  RunPass(*m);
  const std::vector<LevVertex>& v = *m->objects[0].verts;
  ExpectNormal(v[0], kDown, "shared first vertex");
  ExpectNormal(v[1], kDown, "shared second vertex");
  ExpectNormal(v[2], kUp, "only in the first triangle");
  ExpectNormal(v[3], kDown, "only in the second triangle");
}

TEST(FaceNormalPass, VertexUpdatedEarlierNoLongerMarksItsTriangles) {
  auto m = Model();
  // Triangle 0 updates vertices 0, 1, 2. Triangle 1 starts at vertex 2, which is no longer
  // marked, so vertices 3 and 4 keep the marker although they carry it.
  AddRecord(*m, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(5, 5, 0), V(5, 6, 1)}, {0, 1, 2, 2, 3, 4});
  RunPass(*m);
  const std::vector<LevVertex>& v = *m->objects[0].verts;
  for (int k = 0; k < 3; ++k) ExpectNormal(v[k], kUp, "first triangle");
  ExpectNormal(v[3], {kNormalMarker, 0, 0}, "vertex 3");
  ExpectNormal(v[4], {kNormalMarker, 0, 0}, "vertex 4");
}

// A degenerate triangle is passed over as if its first vertex were not marked: its vertices
// keep their normals, marked or not, and a later sound triangle still gives them its own.
TEST(FaceNormalPass, DegenerateTriangleGivesNoNormal) {
  struct Case {
    const char* name;
    std::vector<LevVertex> verts;
  };
  // Triangle 1 (3, 4, 0) is sound, in the plane y = 0, and starts at a marked vertex.
  const LevVertex v3 = V(1, 0, 0), v4 = V(0, 0, 1);
  const Case cases[] = {
      {"on_one_line", {V(0, 0, 0), V(1, 1, 1, kUnmarked), V(2, 2, 2), v3, v4}},
      {"two_points_coincide", {V(0, 0, 0), V(0, 0, 0), V(0, 1, 0), v3, v4}},
      {"all_points_coincide", {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0, kUnmarked), v3, v4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Model();
    AddRecord(*m, c.verts, {0, 1, 2, 3, 4, 0});
    RunPass(*m);
    const std::vector<LevVertex>& v = *m->objects[0].verts;
    ExpectNormal(v[0], {0, -1, 0}, "first vertex, given a normal by the later triangle");
    ExpectNormal(v[1], {c.verts[1].nx, 0, 0}, "second vertex, only in the degenerate one");
    ExpectNormal(v[2], {c.verts[2].nx, 0, 0}, "third vertex, only in the degenerate one");
    for (const LevVertex& x : v) {
      EXPECT_TRUE(std::isfinite(x.nx) && std::isfinite(x.ny) && std::isfinite(x.nz));
    }
  }
}

// A level whose vertices carry no normal and whose triangles include degenerate ones converts to
// a model in which every float is finite, as `ogfinfo --check` requires.
TEST(FaceNormalPass, DegenerateTrianglesOfALevelLeaveTheModelFinite) {
  using namespace levelkit;
  const Decl no_normal = {El(d3d::kFloat3, d3d::kPosition), El(d3d::kFloat2, d3d::kTexcoord)};
  LevelBuilder level;
  level.Version(14)
      .Shaders({"sh/tex"})
      .Visuals({Object(0).GContainer(0, 0, 5, 0, 0, 9).Head(0, 1)})
      .GeomVertexBuffers({VBlock(WithOffsets(no_normal))
                              .F32({0, 0, 0, 0, 0})
                              .F32({1, 0, 0, 1, 0})
                              .F32({2, 0, 0, 0, 1})
                              .F32({0, 0, 1, 1, 1})
                              .F32({0, 0, 1, 0, 0})})
      // On one line; two points the same; a sound triangle.
      .GeomIndexBuffers({IBlock({0, 1, 2, 3, 4, 1, 3, 1, 0})});
  test::MemoryRun run = test::RunInMemory(level, "0");
  ASSERT_EQ(run.status, 0) << run.trace;
  OgfFile f = test::WalkModel(run.ogf);  // no problem of any kind
  ASSERT_EQ(f.children.size(), 1u);
  const std::vector<OgfVertex>& v = f.children[0].vertices;
  ASSERT_EQ(v.size(), 5u);
  // Vertex 2 is only in the degenerate triangle and keeps its marker; the others face up or down.
  EXPECT_EQ(v[2].normal[0], kNormalMarker);
  for (int k : {0, 1, 3}) EXPECT_EQ(std::fabs(v[k].normal[1]), 1.0f) << k;
}

TEST(FaceNormalPass, OnlyWholeTrianglesAreWalked) {
  for (uint32_t extra : {1u, 2u}) {
    SCOPED_TRACE(extra);
    auto m = Model();
    std::vector<uint16_t> inds = {0, 1, 2};
    for (uint32_t k = 0; k < extra; ++k) inds.push_back(static_cast<uint16_t>(3 + k));
    inds.shrink_to_fit();  // a read past the last index is outside the allocation
    AddRecord(*m, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 5), V(0, 0, 6)}, inds);
    RunPass(*m);
    const std::vector<LevVertex>& v = *m->objects[0].verts;
    for (int k = 0; k < 3; ++k) ExpectNormal(v[k], kUp, "whole triangle");
    ExpectNormal(v[3], {kNormalMarker, 0, 0}, "left-over index");
    ExpectNormal(v[4], {kNormalMarker, 0, 0}, "unused");
  }
}

TEST(FaceNormalPass, TriangleNamingAVertexPastTheCountIsPassedOver) {
  struct Case {
    const char* name;
    std::vector<uint16_t> bad;  // one triangle with an index at or past the 4 vertices
  };
  const Case cases[] = {
      {"first_index", {4, 1, 2}},
      {"second_index", {3, 4, 2}},
      {"third_index", {3, 1, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Model();
    std::vector<uint16_t> inds = c.bad;
    inds.insert(inds.end(), {0, 1, 2});
    std::vector<LevVertex> verts = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 0)};
    verts.shrink_to_fit();
    AddRecord(*m, verts, inds);
    RunPass(*m);
    const std::vector<LevVertex>& v = *m->objects[0].verts;
    for (int k = 0; k < 3; ++k) ExpectNormal(v[k], kUp, "the sound triangle after it");
    ExpectNormal(v[3], {kNormalMarker, 0, 0}, "vertex only in the bad triangle");
  }
}

TEST(FaceNormalPass, RecordWithoutIndicesOrCopiesIsUnchanged) {
  auto m = Model();
  AddRecord(*m, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {});
  // Counts without copies behind them (their buffers were missing from the level).
  ObjRecord& missing = AddRecord(*m, {}, {});
  missing.range[0].v_cnt = 3;
  missing.range[0].i_cnt = 3;
  missing.verts.reset();
  missing.inds.reset();
  ObjRecord& no_verts = AddRecord(*m, {}, {0, 1, 2});
  no_verts.range[0].v_cnt = 3;
  no_verts.verts.reset();
  std::string trace = RunPass(*m);
  EXPECT_EQ(trace,
            "obj[00001 of 00003], making normales ... OK\r"
            "obj[00002 of 00003], making normales ... OK\r"
            "obj[00003 of 00003], making normales ... OK\r\n");
  for (const LevVertex& v : *m->objects[0].verts) ExpectNormal(v, {kNormalMarker, 0, 0}, "kept");
}

}  // namespace
}  // namespace morvane
