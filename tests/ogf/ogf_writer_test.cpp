// The normal conversion's model file, read back chunk by chunk, and its trace line for line.
#include "ogf_write/ogf_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "levelkit/byte_writer.h"
#include "levelkit/level_builder.h"
#include "ogf/ogf_reader.h"
#include "ogf/written_model.h"
#include "support/in_memory_run.h"
#include "support/model_records.h"
#include "support/model_walk.h"
#include "support/trace_capture.h"

namespace morvane {
namespace {

using test::ModelStart;
using test::Problems;

using levelkit::ByteWriter;
using levelkit::LevelBuilder;
using test::ConversionTrace;
using test::MemoryRun;
using test::RunInMemory;

// Minimum x, y, z and then maximum x, y, z, the same order as Rec::bbox. All six differ, so
// swapped components show.
constexpr std::array<float, 6> kLevelBox = {-100, -50, -25, 200, 75, 30.5f};

// One kept visual with its own vertex and index block.
struct Rec {
  // Counts from 1 into the strings given to MakeLevel: 1 is the first of them. A record with 0 has
  // no texture and gets no child.
  uint16_t sh_id;
  std::vector<std::array<float, 3>> pos;
  // Relative to this record's own vertices, because MakeLevel gives each record its own block
  // starting at 0.
  std::vector<uint16_t> inds;
  bool marked = false;  // the declaration has no NORMAL: every normal is the marker
  std::array<float, 6> bbox = {-1, -2, -3, 1, 2, 3};
  std::array<float, 3> centre = {0.5f, -0.5f, 0.25f};
  float radius = 3.75f;
};

// A NORMAL element's components are read like colour bytes, so these decode to (0, 1, 0).
constexpr std::array<float, 3> kFileNormal = {127.5f, 255, 127.5f};

std::array<float, 3> NormalOf(const Rec& r) {
  return r.marked ? std::array<float, 3>{kNormalMarker, 0, 0} : std::array<float, 3>{0, 1, 0};
}
// Differs for each vertex, for example (3, 3.5) for vertex 3, so a shifted or swapped vertex is
// noticed. The values are exact in a float for the small k used here.
std::array<float, 2> UvOf(size_t k) {
  return {static_cast<float>(k), k + 0.5f};
}

// Turns record n into object n, vertex block n and index block n, so that what the writer must
// produce can be read straight off the Rec. The shader strings have the form "shader/texture" with
// an optional ",lightmap". Leaving out cform takes away the source of the root bounding box.
LevelBuilder MakeLevel(const std::vector<std::string>& shaders, const std::vector<Rec>& recs,
                       bool cform = true) {
  using namespace levelkit;
  std::vector<Object> objects;
  std::vector<VBlock> vblocks;
  std::vector<IBlock> iblocks;
  for (uint32_t n = 0; n < recs.size(); ++n) {
    const Rec& r = recs[n];
    // The arguments are vertex block, first vertex and vertex count, then the same three for
    // indices. Each record starts at 0 and covers its whole block.
    objects.push_back(Object(n)
                          .GContainer(n, 0, static_cast<uint32_t>(r.pos.size()), n, 0,
                                      static_cast<uint32_t>(r.inds.size()))
                          .Head(0, r.sh_id, r.bbox, r.centre, r.radius));
    // The floats added below have to follow the chosen declaration: three for the position and two
    // for the texture coordinates when there is no NORMAL element.
    VBlock vb(r.marked ? Decl{El(d3d::kFloat3, d3d::kPosition), El(d3d::kFloat2, d3d::kTexcoord)}
                       : PlainDecl());
    for (size_t k = 0; k < r.pos.size(); ++k) {
      if (r.marked) {
        vb.F32({r.pos[k][0], r.pos[k][1], r.pos[k][2], UvOf(k)[0], UvOf(k)[1]});
      } else {
        vb.Plain(r.pos[k], kFileNormal, UvOf(k));
      }
    }
    vblocks.push_back(vb);
    iblocks.push_back(IBlock(r.inds));
  }
  LevelBuilder level;
  level.Version(14).Shaders(shaders).Visuals(objects).GeomVertexBuffers(vblocks).GeomIndexBuffers(
      iblocks);
  if (cform) level.Cform(kLevelBox, 10, 20);
  return level;
}

const std::vector<std::array<float, 3>> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// The writer's own lines, from "creating" on.
std::string WriterLines(const std::string& trace) {
  // Searches from the back and drops the parse and normals lines before it. If the writer never
  // started, the result is empty and the caller's comparison fails.
  size_t at = trace.rfind("creating '");
  return at == std::string::npos ? std::string() : trace.substr(at);
}

// Every size must add up; only degenerate triangles' normals may be non-finite.
OgfFile Walk(const MemoryRun& run) {
  return test::WalkModel(run.ogf, {OgfProblemKind::kNonFiniteNormal});
}

// Compares one written child with the record it came from. id is the child's position in the file,
// which differs from the record number once records are skipped or lightmap children come between.
// lifted marks a lightmap child, whose vertices are raised in y.
void ExpectChild(const OgfChild& c, uint32_t id, const Rec& r, const std::string& tex,
                 const std::string& shader, bool lifted) {
  SCOPED_TRACE("child " + std::to_string(id) + " '" + tex + "'");
  EXPECT_EQ(c.chunk_id, id);
  EXPECT_EQ(c.header.format_version, 4);
  EXPECT_EQ(c.header.visual_type, 0);
  EXPECT_EQ(c.header.shader_id, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(c.header.bbox_min[k], r.bbox[k]);  // a lightmap child's box is not lifted
    EXPECT_EQ(c.header.bbox_max[k], r.bbox[3 + k]);
    EXPECT_EQ(c.header.sphere_centre[k], r.centre[k]);
  }
  EXPECT_EQ(c.header.sphere_radius, r.radius);
  EXPECT_EQ(c.texture, tex);
  EXPECT_EQ(c.shader, shader);
  EXPECT_EQ(c.vertex_format, 0x112u);
  // Both checks are fatal, since the loop below indexes c.vertices by the record's vertex count.
  ASSERT_EQ(c.vertex_count, r.pos.size());
  ASSERT_EQ(c.vertices.size(), r.pos.size());
  for (size_t k = 0; k < r.pos.size(); ++k) {
    SCOPED_TRACE("vertex " + std::to_string(k));
    // 0.01f is the single-precision constant, widened exactly. Adding in double and rounding to
    // float once gives the same result as a single-precision addition, independent of how the
    // compiler evaluates float expressions. Adding the double 0.01 could round to a neighbouring
    // float.
    float y = lifted ? static_cast<float>(double{r.pos[k][1]} + double{0.01f}) : r.pos[k][1];
    // Comparing bit patterns demands the exact float and also tells -0 from 0.
    EXPECT_EQ(std::bit_cast<uint32_t>(c.vertices[k].pos[0]), std::bit_cast<uint32_t>(r.pos[k][0]));
    EXPECT_EQ(std::bit_cast<uint32_t>(c.vertices[k].pos[1]), std::bit_cast<uint32_t>(y));
    EXPECT_EQ(std::bit_cast<uint32_t>(c.vertices[k].pos[2]), std::bit_cast<uint32_t>(r.pos[k][2]));
    // A marked record's normals depend on its triangles, so the tests that use one check them on
    // their own.
    if (!r.marked) {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(c.vertices[k].normal[j], NormalOf(r)[j]);
    }
    EXPECT_EQ(c.vertices[k].uv[0], UvOf(k)[0]);
    EXPECT_EQ(c.vertices[k].uv[1], UvOf(k)[1]);
  }
  EXPECT_EQ(c.index_count, r.inds.size());
  EXPECT_EQ(c.indices, r.inds);
}

// Untextured records still pass through the listing and the normals step, but add no children.
// What remains is the fixed part of the file: 52 bytes of header chunk, 118 of description and an
// empty children chunk of 8.
TEST(WriteOgf, NoTexturedRecordGivesThe178ByteFile) {
  struct Case {
    const char* name;
    std::vector<Rec> recs;
    std::string listing;
  };
  const Case cases[] = {
      {"untextured_records",
       {{0, kTriangle, {0, 1, 2}}, {0, kTriangle, {0, 1, 2}}},
       "o00000 - no texture\no00001 - no texture\nlevel parse complete\n"
       "obj[00001 of 00002], making normales ... OK\r"
       "obj[00002 of 00002], making normales ... OK\r\n"},
      {"no_records", {}, "level parse complete\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRun run = RunInMemory(MakeLevel({"wall/brick"}, c.recs), "0");
    ASSERT_EQ(run.status, 0) << run.trace;
    EXPECT_EQ(ConversionTrace(run.trace), c.listing +
                                              "creating 'out.ogf'\n"
                                              "making 0 blocks\n"
                                              "\nwriting 'out.ogf' [v 0, i 0] OK\n");
    EXPECT_EQ(run.ogf, ModelStart(kLevelBox, 0).bytes());
    EXPECT_EQ(run.ogf.size(), 178u);
  }
}

// Spells out the whole file byte for byte. The child's payload is made of a header chunk of 52, a
// texture chunk of 8 + 11, a vertices chunk of 8 + 104 and an indices chunk of 8 + 10, together
// 201.
TEST(WriteOgf, ChildOfThreeVerticesHasSize201) {
  Rec r{1, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1}};
  MemoryRun run = RunInMemory(MakeLevel({"wall/brick"}, {r}), "0");
  ASSERT_EQ(run.status, 0) << run.trace;
  // 209 is the payload of the children chunk: the child's own 8-byte head and its 201 bytes.
  ByteWriter want = ModelStart(kLevelBox, 209);
  want.U32(0).U32(201);
  // The payload of 44 is one byte of version, one of type, two of shader id, and ten floats for
  // box, sphere centre and radius.
  want.U32(1).U32(44).U8(4).U8(0).U16(0);
  for (float v : r.bbox) want.F32(v);
  for (float v : r.centre) want.F32(v);
  want.F32(r.radius);
  // The texture name comes before the shader name, the reverse of the level's "wall/brick". With
  // their NULs they take 6 + 5 = 11 bytes.
  want.U32(2).U32(11).CStr("brick").CStr("wall");
  // 104 is 4 bytes of format, 4 of count and three vertices of 32 bytes each.
  want.U32(3).U32(104).U32(0x112).U32(3);
  for (size_t k = 0; k < 3; ++k) {
    for (float v : r.pos[k]) want.F32(v);
    want.F32(0).F32(1).F32(0).F32(UvOf(k)[0]).F32(UvOf(k)[1]);
  }
  // 10 is the 4-byte count and three 2-byte indices, in the record's order 0, 2, 1.
  want.U32(4).U32(10).U32(3).U16(0).U16(2).U16(1);
  EXPECT_EQ(run.ogf, want.bytes());
  EXPECT_EQ(run.ogf.size(), 178u + 8 + 201);
  OgfFile f = Walk(run);
  ASSERT_EQ(f.children.size(), 1u);
  ExpectChild(f.children[0], 0, r, "brick", "wall", false);
}

TEST(WriteOgf, WholeRunTraceAndChildrenInRecordOrder) {
  std::vector<Rec> recs = {
      {1, kTriangle, {0, 1, 2}},
      {0, kTriangle, {0, 1, 2}},  // no texture: passed over, the records after it still written
      {2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2, 1, 3, 2}, true},
      {1, {{2, 2, 2}, {3, 3, 3}}, {}},  // vertices, no indices
  };
  // Record 2 gets bounds unlike the defaults, so a child written with another record's box or
  // sphere is caught.
  recs[2].bbox = {10, 20, 30, 40, 50, 60};
  recs[2].centre = {25, 35, 45};
  recs[2].radius = 99;
  MemoryRun run = RunInMemory(MakeLevel({"wall/brick", "sh2/tex2"}, recs), "0");
  ASSERT_EQ(run.status, 0) << run.trace;
  // The totals count only what is written: 3 + 4 + 2 vertices and 3 + 6 + 0 indices. Record 1 is
  // missing from "making 3 blocks", yet the normals step still passes over it as number 2 of 4.
  EXPECT_EQ(ConversionTrace(run.trace),
            "o00000 - c,t,s 0x00, 'brick', 'wall', 3, 3\n"
            "o00001 - no texture\n"
            "o00002 - c,t,s 0x00, 'tex2', 'sh2', 4, 6\n"
            "o00003 - c,t,s 0x00, 'brick', 'wall', 2, 0\n"
            "level parse complete\n"
            "obj[00001 of 00004], making normales ... OK\r"
            "obj[00002 of 00004], making normales ... OK\r"
            "obj[00003 of 00004], making normales ... OK\r"
            "obj[00004 of 00004], making normales ... OK\r"
            "\n"
            "creating 'out.ogf'\n"
            "making 3 blocks\n"
            ".\r0.."
            "\nwriting 'out.ogf' [v 9, i 9] OK\n");
  OgfFile f = Walk(run);
  EXPECT_EQ(f.header.format_version, 4);
  // The root has type 1 and the children type 0. Its box comes from the level, while its sphere
  // stays zero.
  EXPECT_EQ(f.header.visual_type, 1);
  EXPECT_EQ(f.header.shader_id, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.header.bbox_min[k], kLevelBox[k]);
    EXPECT_EQ(f.header.bbox_max[k], kLevelBox[3 + k]);
    EXPECT_EQ(f.header.sphere_centre[k], 0.0f);
  }
  EXPECT_EQ(f.header.sphere_radius, 0.0f);
  // The strings account for the description's 110 bytes: 28 characters and a NUL here, then three
  // creators of 22 characters, a NUL and a 4-byte time, so 29 + 3 * 27.
  EXPECT_EQ(f.description.source_name, "test_level\\test_level.object");
  for (const OgfCreator& c : f.description.creators) {
    EXPECT_EQ(c.name, "\\\\LEVELTOOLS\\converter");
    EXPECT_EQ(c.time, 0u);
  }
  ASSERT_EQ(f.children.size(), 3u);
  ExpectChild(f.children[0], 0, recs[0], "brick", "wall", false);
  // Child 1 comes from record 2: ids number the written children and leave no gap for the
  // untextured record 1.
  ExpectChild(f.children[1], 1, recs[2], "tex2", "sh2", false);
  ExpectChild(f.children[2], 2, recs[3], "brick", "wall", false);
  // The marked triangles got their face normals: (0,0,1) for the first, and the second
  // triangle starts at vertex 1, no longer marked, so vertex 3 keeps the marker.
  const std::vector<OgfVertex>& v = f.children[1].vertices;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(v[k].normal[0], 0.0f);
    EXPECT_EQ(v[k].normal[1], 0.0f);
    EXPECT_EQ(v[k].normal[2], 1.0f);
  }
  EXPECT_EQ(v[3].normal[0], kNormalMarker);
}

// The missing collision box is no error: the run ends with status 0 and the root box is all zero.
TEST(WriteOgf, NoCformGivesAZeroRootBox) {
  MemoryRun run = RunInMemory(MakeLevel({"wall/brick"}, {{1, kTriangle, {0, 1, 2}}}, false), "0");
  ASSERT_EQ(run.status, 0) << run.trace;
  OgfFile f = Walk(run);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.header.bbox_min[k], 0.0f);
    EXPECT_EQ(f.header.bbox_max[k], 0.0f);
  }
  EXPECT_EQ(f.children.size(), 1u);
}

// Positions whose lifted y differs between adding 0.01 in double and adding the single 0.01.
const std::vector<std::array<float, 3>> kTenVertices = {
    {0, -0.0625f, 0}, {1, 0.048f, 0}, {0, -0.009f, 1}, {2, 1000.37f, 3}, {4, -7.3f, 5},
    {6, 0, 7},        {8, 1e-7f, 9},  {1, 3e5f, 1},    {2, -0.01f, 2},   {3, 0.047f, 3}};

// With mode 4, a record whose shader entry names a lightmap gets a second child right after its
// own. That child has the lightmap as its texture, the same shader, box, indices and texture
// coordinates, and lifted positions.
TEST(WriteOgf, LightmapChildFollowsItsRecord) {
  std::vector<Rec> recs = {
      {1, kTenVertices, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 2}},
      {2, kTriangle, {0, 1, 2}},  // its entry has no lightmap name
      {1, kTriangle, {2, 1, 0}},
  };
  LevelBuilder level = MakeLevel({"wall/brick,lmap_1", "sh2/tex2"}, recs);

  MemoryRun run = RunInMemory(level, "4");
  ASSERT_EQ(run.status, 0) << run.trace;
  std::string conv = ConversionTrace(run.trace);
  // A dot stands for a record's own child and a star for its lightmap child. The vertices are 10 +
  // 10 + 3 + 3 + 3 = 29 and the indices 12 + 12 + 3 + 3 + 3 = 33, so lightmap children are part of
  // the totals, while "making" counts only the 3 records.
  EXPECT_EQ(WriterLines(conv),
            "creating 'out.ogf'\n"
            "making 3 blocks\n"
            ".\r0*..*"
            "\nwriting 'out.ogf' [v 29, i 33] OK\n");
  OgfFile f = Walk(run);
  ASSERT_EQ(f.children.size(), 5u);
  ExpectChild(f.children[0], 0, recs[0], "brick", "wall", false);
  ExpectChild(f.children[1], 1, recs[0], "lmap_1", "wall", true);
  ExpectChild(f.children[2], 2, recs[1], "tex2", "sh2", false);
  ExpectChild(f.children[3], 3, recs[2], "brick", "wall", false);
  ExpectChild(f.children[4], 4, recs[2], "lmap_1", "wall", true);
  // -0.0625 + 0.01 in single precision, not -0.0625 + 0.01 in double rounded once.
  EXPECT_EQ(f.children[1].vertices[0].pos[1], -0.0525000020861625671f);

  // Without the lightmap bit the same level has no lightmap children.
  MemoryRun plain = RunInMemory(level, "0");
  ASSERT_EQ(plain.status, 0) << plain.trace;
  EXPECT_NE(plain.trace.find("making 3 blocks\n.\r0..\nwriting 'out.ogf' [v 16, i 18] OK\n"),
            std::string::npos)
      << plain.trace;
  OgfFile g = Walk(plain);
  ASSERT_EQ(g.children.size(), 3u);
  ExpectChild(g.children[0], 0, recs[0], "brick", "wall", false);
  ExpectChild(g.children[1], 1, recs[1], "tex2", "sh2", false);
  ExpectChild(g.children[2], 2, recs[2], "brick", "wall", false);
}

// The mode is a sum of bits: 2 leaves out textures containing "prop_fake" and 4 adds lightmap
// children, so 6 does both. The match is case-sensitive and may sit anywhere in the name:
// "xprop_fakex" and "trees/prop_fake_oak" go, "PROP_FAKE" stays. Only the first slash separates
// shader and texture.
TEST(WriteOgf, PropFakeTexturesWithNoLodsFake) {
  std::vector<std::string> shaders = {"s/plain", "s/trees/prop_fake_oak,lm", "s/PROP_FAKE",
                                      "s/xprop_fakex"};
  // Only entry 2 has a lightmap, and its texture is one of those left out. In mode 6 no star may
  // therefore appear in the progress line.
  std::vector<Rec> recs = {{2, kTriangle, {0, 1, 2}},
                           {1, kTriangle, {0, 1, 2}},
                           {3, kTriangle, {0, 1, 2}},
                           {4, kTriangle, {0, 1, 2}},
                           {1, kTriangle, {1, 2, 0}}};
  struct Case {
    const char* mode;
    std::string progress;
    std::vector<std::pair<size_t, const char*>> children;  // record, texture
  };
  const Case cases[] = {
      {"0",
       ".\r0....",
       {{0, "trees/prop_fake_oak"},
        {1, "plain"},
        {2, "PROP_FAKE"},
        {3, "xprop_fakex"},
        {4, "plain"}}},
      {"2", ".\r0..", {{1, "plain"}, {2, "PROP_FAKE"}, {4, "plain"}}},
      // The skipped record's lightmap child goes with it.
      {"6", ".\r0..", {{1, "plain"}, {2, "PROP_FAKE"}, {4, "plain"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MemoryRun run = RunInMemory(MakeLevel(shaders, recs), c.mode);
    ASSERT_EQ(run.status, 0) << run.trace;
    std::string conv = ConversionTrace(run.trace);
    // Each child is one triangle with three vertices and three indices, so both totals are three
    // times the number of children.
    std::string totals = std::to_string(3 * c.children.size());
    // "making 5 blocks" stays the same in all modes, because the records are counted before any is
    // left out by its texture name.
    EXPECT_EQ(WriterLines(conv), "creating 'out.ogf'\nmaking 5 blocks\n" + c.progress +
                                     "\nwriting 'out.ogf' [v " + totals + ", i " + totals +
                                     "] OK\n");
    OgfFile f = Walk(run);
    ASSERT_EQ(f.children.size(), c.children.size());
    // Ids run on without gaps over the records that remain, so in mode 2 record 4 becomes child 2.
    for (uint32_t n = 0; n < c.children.size(); ++n) {
      ExpectChild(f.children[n], n, recs[c.children[n].first], c.children[n].second, "s", false);
    }
  }
}

// A child prints its mark first and then, if its id is a multiple of 50, a carriage return and the
// id. Child 0 gives ".\r0", the 50 dots after it end with child 50, and children 101 to 119 give
// the last 19.
TEST(WriteOgf, ProgressNumbersAtEveryFiftiethChild) {
  std::vector<Rec> many(120, Rec{1, kTriangle, {0, 1, 2}});
  MemoryRun run = RunInMemory(MakeLevel({"s/t"}, many), "0");
  ASSERT_EQ(run.status, 0);
  std::string conv = ConversionTrace(run.trace);
  EXPECT_EQ(WriterLines(conv), "creating 'out.ogf'\nmaking 120 blocks\n" + std::string(1, '.') +
                                   "\r0" + std::string(50, '.') + "\r50" + std::string(50, '.') +
                                   "\r100" + std::string(19, '.') +
                                   "\nwriting 'out.ogf' [v 360, i 360] OK\n");
  EXPECT_EQ(Walk(run).children.size(), 120u);

  // Lightmap children count too: child 50 is the lightmap child of the 26th record.
  std::vector<Rec> mixed(26, Rec{2, kTriangle, {0, 1, 2}});
  // The first record has no lightmap, so it yields child 0 alone. The 25 others yield two each,
  // the last of them children 49 and 50.
  mixed[0].sh_id = 1;
  MemoryRun lm = RunInMemory(MakeLevel({"s/t", "s/t2,lm"}, mixed), "4");
  ASSERT_EQ(lm.status, 0);
  std::string progress = ".\r0";
  for (int k = 0; k < 25; ++k) progress += ".*";
  // The number follows a star here, since child 50 is a lightmap child. There are 51 children in
  // all, which gives 51 * 3 = 153 vertices and as many indices.
  progress += "\r50";
  std::string lconv = ConversionTrace(lm.trace);
  EXPECT_EQ(WriterLines(lconv), "creating 'out.ogf'\nmaking 26 blocks\n" + progress +
                                    "\nwriting 'out.ogf' [v 153, i 153] OK\n");
  EXPECT_EQ(Walk(lm).children.size(), 51u);
}

// Records whose names or geometry do not exist are counted by "making" but get no child.
TEST(WriteOgf, RecordsWithoutNamesOrCopiesAreLeftOut) {
  using namespace levelkit;
  // Built by hand and not with MakeLevel, as the objects share one block of three vertices and one
  // of three indices and some ranges must miss them. A start of 1 with a count of 3 would need
  // four elements.
  LevelBuilder level;
  level.Version(14)
      .Shaders({"wall/brick"})
      .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1),
                Object(1).GContainer(0, 0, 3, 0, 0, 3).Head(0, 5),  // id past the table
                Object(2).GContainer(0, 1, 3, 0, 0, 3).Head(0, 1),  // vertices past the block
                Object(3).GContainer(0, 0, 3, 0, 1, 3).Head(0, 1),  // indices past the block
                Object(4).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1)})
      .GeomVertexBuffers({VBlock(PlainDecl())
                              .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
                              .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
                              .Plain({0, 0, 1}, {0, 1, 0}, {0, 1})})
      .GeomIndexBuffers({IBlock({0, 1, 2})});
  MemoryRun run = RunInMemory(level, "0");
  ASSERT_EQ(run.status, 2) << run.trace;  // the ranges past their blocks are warnings
  std::string conv = ConversionTrace(run.trace);
  // Object 1 is listed as having no texture because its id 5 is past the one-entry table. Objects
  // 2 and 3 keep their names and declared counts in the listing although their ranges cannot be
  // copied.
  EXPECT_EQ(conv.substr(0, conv.find("level parse complete")),
            "o00000 - c,t,s 0x00, 'brick', 'wall', 3, 3\n"
            "o00001 - no texture\n"
            "o00002 - c,t,s 0x00, 'brick', 'wall', 3, 3\n"
            "o00003 - c,t,s 0x00, 'brick', 'wall', 3, 3\n"
            "o00004 - c,t,s 0x00, 'brick', 'wall', 3, 3\n");
  // The count of 5 includes object 1, unlike a record with shader id 0, which "making" leaves out.
  // Only objects 0 and 4 are written, three vertices and three indices each.
  EXPECT_EQ(WriterLines(conv),
            "creating 'out.ogf'\nmaking 5 blocks\n.\r0.\nwriting 'out.ogf' [v 6, i 6] OK\n");
  OgfFile f = Walk(run);
  ASSERT_EQ(f.children.size(), 2u);
  // Object 4 becomes child 1: the ids stay consecutive over the objects left out.
  EXPECT_EQ(f.children[0].chunk_id, 0u);
  EXPECT_EQ(f.children[1].chunk_id, 1u);
}

// Straight into the writer: a model whose tables the level readers could not produce.
TEST(WriteOgf, WritesIntoMemory) {
  auto m = std::make_unique<LevelModel>();
  morvane::test::ReserveObjectTable(*m);
  ObjRecord& r = morvane::test::AddRecord(*m);
  // Any nonzero id will do here; the names are set directly on the record below and no shader
  // table is filled.
  r.sh_id = 1;
  r.range[0].v_cnt = 1;
  r.range[0].i_cnt = 0;
  r.verts = std::vector<LevVertex>{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  r.inds = std::vector<uint16_t>{};
  r.tex = "t";
  r.shader = "s";
  // Set by hand, as no reader has counted the textured records of this model. The expected "making
  // 1 blocks" matches it.
  m->textured_count = 1;
  test::TraceCapture trace;
  Trace t;
  t.out = trace.out();
  std::vector<uint8_t> bytes;
  OgfTarget to;
  to.dest = "name with spaces.ogf";
  const float box[6] = {1, 2, 3, 4, 5, 6};
  std::copy(box, box + 6, to.bbox);
  // The model is collected in this vector, while dest still supplies the name shown in the trace.
  to.memory = &bytes;
  Options opt;
  opt.convert = true;
  ASSERT_TRUE(WriteOgf(*m, opt, t, to));
  EXPECT_EQ(trace.Take(),
            "creating 'name with spaces.ogf'\nmaking 1 blocks\n.\r0"
            "\nwriting 'name with spaces.ogf' [v 1, i 0] OK\n");
  // The 90 bytes are the child's fixed part: 52 for the header chunk, 8 + 2 for the texture
  // chunk's head and two NULs, 8 + 8 for the vertices head, format and count, and 8 + 4 for the
  // indices head and count. Then come one letter for each name and one vertex of 32 bytes.
  ASSERT_EQ(bytes.size(), 178u + 8 + 90 + 1 + 1 + 32);
  OgfFile f = ReadOgf(bytes.data(), bytes.size());
  EXPECT_TRUE(f.problems.empty()) << Problems(f);
  ASSERT_EQ(f.children.size(), 1u);
  // Only the first eight floats of a vertex are written.
  const OgfVertex& v = f.children[0].vertices.at(0);
  EXPECT_EQ(v.pos[0], 1.0f);
  EXPECT_EQ(v.normal[2], 6.0f);
  EXPECT_EQ(v.uv[1], 8.0f);
  EXPECT_EQ(f.children[0].index_count, 0u);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// An index at or past its object's vertex count: the triangle gives no face normal, the model
// keeps the index as read, and the run ends with a warning that counts the children written
// with such an index, in both conversions.
TEST(WriteOgf, ChildrenWithIndicesPastTheirVertexCount) {
  const std::vector<std::array<float, 3>> six = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                                 {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
  // Index 6 is the first invalid value for six vertices. The triangle 0, 1, 2 is sound, so the
  // record shows both a face that gives normals and one that must not.
  Rec damaged{1, six, {0, 1, 2, 3, 4, 6}, true};
  Rec clean{2, kTriangle, {0, 1, 2}, true};
  Rec same_id{1, kTriangle, {0, 1, 2}, true};
  struct Case {
    const char* name;
    std::vector<Rec> recs;
    const char* mode;
    // With lightmap children the damaged record is written twice, so both of its children count
    // and the second case expects 2.
    uint32_t past;  // children written with such an index
  };
  const Case cases[] = {
      {"normal", {damaged, clean}, "0", 1},
      {"normal_with_lightmap_children", {damaged, clean}, "4", 2},
      {"optimized", {damaged, clean}, "1", 1},
      {"optimized_lightmap_mode", {damaged, clean}, "5", 1},
      // Merged before a record of three vertices, index 6 names a vertex of the block; merged
      // after it, index 6 + 3 is past the block's nine.
      {"optimized_index_inside_its_block", {damaged, same_id}, "1", 0},
      {"optimized_index_past_its_block", {same_id, damaged}, "1", 1},
      {"normal_same_records", {damaged, same_id}, "0", 1},
      {"clean", {clean, same_id}, "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRun run = RunInMemory(MakeLevel({"s1/t1,lm1", "s2/t2"}, c.recs), c.mode);
    // The comparison covers the very end of the trace. A run without such indices must therefore
    // stop right after the OK line, with no warning behind it.
    std::string ending = "] OK\n";
    if (c.past > 0) {
      ending +=
          "!!! " + std::to_string(c.past) + " children hold indices past their vertex count\n";
    }
    ASSERT_GE(run.trace.size(), ending.size());
    EXPECT_EQ(run.trace.substr(run.trace.size() - ending.size()), ending) << run.trace;
    // The warning changes the exit status to 2 but does not stop the model from being written.
    EXPECT_EQ(run.status, c.past > 0 ? 2 : 0);
    // Only index problems are tolerated here, so a non-finite normal or a wrong chunk size still
    // fails the walk.
    OgfFile f = test::WalkModel(run.ogf, {OgfProblemKind::kIndex});
    // The pointer is wrapped in a string to compare the text. Optimized and lightmap modes do not
    // give one child for each record in record order, which the checks below assume.
    if (std::string(c.mode) != "0") continue;
    // The normal conversion's children keep their records' indices as read, and only the
    // triangles within the vertex count give their vertices a face normal.
    ASSERT_EQ(f.children.size(), c.recs.size());
    for (size_t n = 0; n < c.recs.size(); ++n) {
      const Rec& r = c.recs[n];
      const OgfChild& child = f.children[n];
      EXPECT_EQ(child.indices, r.inds);
      for (size_t k = 0; k < r.pos.size(); ++k) {
        // Vertices 0 to 2 form a triangle in the xy plane and get the normal (0, 0, 1). Vertices 3
        // to 5 of the damaged record belong only to the triangle with index 6 and keep the marker
        // in x and 0 in z.
        bool faced = k < 3;
        EXPECT_EQ(child.vertices[k].normal[0], faced ? 0.0f : kNormalMarker) << n << ":" << k;
        EXPECT_EQ(child.vertices[k].normal[2], faced ? 1.0f : 0.0f) << n << ":" << k;
      }
    }
  }
}

}  // namespace
}  // namespace morvane
