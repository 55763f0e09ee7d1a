// The optimized conversion's model file: one child per block, read back, and its trace.
#include "ogf_write/compacted_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "convert/compaction.h"
#include "levelkit/byte_writer.h"
#include "levelkit/level_builder.h"
#include "ogf/ogf_reader.h"
#include "ogf/written_model.h"
#include "support/in_memory_run.h"
#include "support/model_records.h"
#include "support/model_walk.h"
#include "support/trace_capture.h"
#include "vertex/child_vertices.h"

namespace morvane {
namespace {

using test::ModelStart;

using levelkit::ByteWriter;
using levelkit::LevelBuilder;
using test::ConversionTrace;
using test::MemoryRun;
using test::RunInMemory;
using test::TraceCapture;
using test::WalkModel;

// The minimum corner comes first, then the maximum, which is how ExpectBlockHeader reads it with
// box[k] and box[3 + k]. All six numbers differ, so a swapped axis or corner shows, and each is
// exact as a float, so plain equality works.
constexpr std::array<float, 6> kLevelBox = {-8, -4, -2, 16, 32, 64};

// Every block's child carries the level box and a zero sphere.
void ExpectBlockHeader(const OgfChild& c, const std::array<float, 6>& box) {
  // Chunk ids have gaps where blocks were left out, so the scope names the id the child carries,
  // not its place in the list.
  SCOPED_TRACE("child " + std::to_string(c.chunk_id));
  EXPECT_EQ(c.header.format_version, 4);
  EXPECT_EQ(c.header.visual_type, 0);
  EXPECT_EQ(c.header.shader_id, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(c.header.bbox_min[k], box[k]);
    EXPECT_EQ(c.header.bbox_max[k], box[3 + k]);
    EXPECT_EQ(c.header.sphere_centre[k], 0.0f);
  }
  EXPECT_EQ(c.header.sphere_radius, 0.0f);
}

// A vertex block of FLOAT3 positions only, vertex k at (first + k, 0, 0): 12 bytes a vertex.
levelkit::VBlock Positions(uint32_t first, uint32_t count) {
  ByteWriter w;
  // x doubles as the vertex's identity: a test can tell from it which source vertex landed where.
  // Floats hold whole numbers exactly up to 2^24, so even x 89999 compares without rounding.
  for (uint32_t k = 0; k < count; ++k) w.F32(static_cast<float>(first + k)).F32(0).F32(0);
  return levelkit::VBlock({levelkit::El(levelkit::d3d::kFloat3, levelkit::d3d::kPosition)})
      .Vertices(w.Take());
}

TEST(WriteCompactedOgf, ThreeRecordsOfOneIdSplitIntoTwoChildren) {
  using namespace levelkit;
  // 40000 + 30000 = 70000 vertices are too many for one block with 16-bit indices, so the second
  // record opens a new one. 30000 + 20000 = 50000 fits, so the third joins the second. The index
  // counts follow: 60000 alone, then 45000 + 30000 = 75000.
  const uint32_t v[3] = {40000, 30000, 20000};
  const uint32_t i[3] = {60000, 45000, 30000};
  std::vector<uint16_t> indices;
  std::vector<Object> objects;
  uint32_t v_off = 0, i_off = 0;
  for (uint32_t n = 0; n < 3; ++n) {
    // Indices count from the record's own first vertex, and the modulo keeps them below v[n]: the
    // first record runs from 0 to 39999 and then from 0 to 19999. Joining records therefore has to
    // shift them.
    for (uint32_t k = 0; k < i[n]; ++k) indices.push_back(static_cast<uint16_t>(k % v[n]));
    objects.push_back(Object(n).GContainer(0, v_off, v[n], 0, i_off, i[n]).Head(0, 3));
    v_off += v[n];
    i_off += i[n];
  }
  LevelBuilder level;
  // Shader ids count from 1: Head(0, 3) picks the third entry, whose halves around the slash come
  // back as shader "sh3" and texture "tex3". The 90000 positions are the sum of the three vertex
  // counts.
  level.Version(14)
      .Shaders({"s1/t1", "s2/t2", "sh3/tex3"})
      .Visuals(objects)
      .GeomVertexBuffers({Positions(0, 90000)})
      .GeomIndexBuffers({IBlock(indices)})
      .Cform(kLevelBox);
  MemoryRun run = RunInMemory(level, "1");
  ASSERT_EQ(run.status, 0) << run.trace;
  // In the block lines "*" marks a block closed because the next record did not fit, and "+" the
  // last block of a shader id. The progress has a dot for each block written, with "\r0" after
  // block 0.
  EXPECT_EQ(ConversionTrace(run.trace),
            " compacting (full): first pass\n"
            "00003: *texture='tex3', max_v=40000, max_i=60000\n"
            "00003: +texture='tex3', max_v=50000, max_i=75000\n"
            " compacting (full): second pass\n"
            "*mix_num 0: max_v=40000, max_i=60000\n"
            "+mix_num 1: max_v=50000, max_i=75000\n"
            "parse complete\n"
            "creating 'out.ogf'\n"
            "making 2 blocks\n"
            ".\r0."
            "\nwriting 'out.ogf' [v 90000, i 135000] OK\n");
  OgfFile f = WalkModel(run.ogf);
  ASSERT_EQ(f.children.size(), 2u);
  // Block 1 starts where the first record ended in the vertex buffer, so its first x is 40000.
  const uint32_t first_vertex[2] = {0, 40000};
  const uint32_t counts[2][2] = {{40000, 60000}, {50000, 75000}};
  for (uint32_t b = 0; b < 2; ++b) {
    const OgfChild& c = f.children[b];
    EXPECT_EQ(c.chunk_id, b);
    ExpectBlockHeader(c, kLevelBox);
    EXPECT_EQ(c.texture, "tex3");
    EXPECT_EQ(c.shader, "sh3");
    ASSERT_EQ(c.vertices.size(), counts[b][0]);
    ASSERT_EQ(c.indices.size(), counts[b][1]);
    for (uint32_t k = 0; k < c.vertices.size(); ++k) {
      // The loop stops at the first mismatch; an EXPECT on each vertex could print 50000 failures
      // for one shifted block.
      if (c.vertices[k].pos[0] != static_cast<float>(first_vertex[b] + k)) {
        ADD_FAILURE() << "block " << b << " vertex " << k << " x " << c.vertices[k].pos[0];
        break;
      }
    }
    // The marker normal of a declaration without NORMAL stays: no face normals here.
    EXPECT_EQ(c.vertices[0].normal[0], kNormalMarker);
  }
  // Block 1 holds the second record's indices unchanged, then the third's raised by the 30000
  // vertices ahead of them: its index 0 becomes 30000 and its 19999 becomes 49999.
  std::vector<uint16_t> second;
  for (uint32_t k = 0; k < 45000; ++k) second.push_back(static_cast<uint16_t>(k % 30000));
  for (uint32_t k = 0; k < 30000; ++k) second.push_back(static_cast<uint16_t>(30000 + k % 20000));
  EXPECT_EQ(f.children[1].indices, second);
  EXPECT_EQ(f.children[0].indices, std::vector<uint16_t>(indices.begin(), indices.begin() + 60000));
}

TEST(WriteCompactedOgf, LargeObjectGetsAnEmptyBlockAheadOfIt) {
  using namespace levelkit;
  // An empty declaration reads no vertex bytes: 65536 vertices cost nothing in the file.
  LevelBuilder level;
  // A sum of 65536 vertices already counts as too many, so the first object does not fit even a
  // fresh block. That block is closed empty as block 0, the object takes block 1, and the next 3
  // vertices need block 2. Index 65535, the largest that 16 bits hold, reaches the object's last
  // vertex.
  level.Version(14)
      .Shaders({"sh/t"})
      .Visuals({Object(0).GContainer(0, 0, 65536, 0, 0, 3).Head(0, 1),
                Object(1).GContainer(1, 0, 3, 0, 3, 3).Head(0, 1)})
      .GeomVertexBuffers({VBlock().Count(65536), Positions(7, 3)})
      .GeomIndexBuffers({IBlock({0, 1, 65535, 2, 1, 0})})
      .Cform(kLevelBox);
  MemoryRun run = RunInMemory(level, "1");
  ASSERT_EQ(run.status, 0) << run.trace;
  // Block 0 gets a message in place of its dot, and its "\r0" goes missing too. "making 3 blocks"
  // still counts it, while the totals cover the two blocks written: 65536 + 3 = 65539 vertices and
  // 3 + 3 = 6 indices.
  EXPECT_EQ(ConversionTrace(run.trace),
            " compacting (full): first pass\n"
            "00001: *texture='t', max_v=0, max_i=0\n"
            "00001: *texture='t', max_v=65536, max_i=3\n"
            "00001: +texture='t', max_v=3, max_i=3\n"
            " compacting (full): second pass\n"
            "*mix_num 0: max_v=0, max_i=0\n"
            "*mix_num 1: max_v=65536, max_i=3\n"
            "+mix_num 2: max_v=3, max_i=3\n"
            "parse complete\n"
            "creating 'out.ogf'\n"
            "making 3 blocks\n"
            " blk: vCount is zero sized!!!\n"
            ".."
            "\nwriting 'out.ogf' [v 65539, i 6] OK\n");
  OgfFile f = WalkModel(run.ogf);
  ASSERT_EQ(f.children.size(), 2u);
  // The empty block uses up id 0, because a child's chunk id is its block's index and not its
  // place among the children written.
  EXPECT_EQ(f.children[0].chunk_id, 1u);
  EXPECT_EQ(f.children[0].vertices.size(), 65536u);
  EXPECT_EQ(f.children[0].indices, (std::vector<uint16_t>{0, 1, 65535}));
  EXPECT_EQ(f.children[1].chunk_id, 2u);
  EXPECT_EQ(f.children[1].vertices.at(0).pos[0], 7.0f);
  EXPECT_EQ(f.children[1].indices, (std::vector<uint16_t>{2, 1, 0}));
  for (const OgfChild& c : f.children) ExpectBlockHeader(c, kLevelBox);
}

TEST(WriteCompactedOgf, NoBlocksGiveThe178ByteFile) {
  using namespace levelkit;
  LevelBuilder level;
  // Shader id 0 yields no block, so the only object leaves nothing to write although it has three
  // vertices and three indices.
  level.Version(14)
      .Shaders({"sh/t"})
      .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 0)})
      .GeomVertexBuffers({Positions(0, 3)})
      .GeomIndexBuffers({IBlock({0, 1, 2})})
      .Cform(kLevelBox);
  MemoryRun run = RunInMemory(level, "1");
  ASSERT_EQ(run.status, 0) << run.trace;
  EXPECT_EQ(ConversionTrace(run.trace),
            " compacting (full): first pass\n"
            " compacting (full): second pass\n"
            "parse complete\n"
            "creating 'out.ogf'\n"
            "making 0 blocks\n"
            "\nwriting 'out.ogf' [v 0, i 0] OK\n");
  // Without children the file is just ModelStart with a children size of 0, and the run still ends
  // with status 0.
  EXPECT_EQ(run.ogf, ModelStart(kLevelBox, 0).bytes());
}

// Shader ids in ascending order, each id its own block even where two name the same texture;
// "prop_fake" blocks dropped only with no_lods_fake, their index skipped.
TEST(WriteCompactedOgf, BlocksOfSeveralShaderIds) {
  using namespace levelkit;
  LevelBuilder level;
  // The heads name ids 2, 1, 3, 1, 4: out of order and with id 1 twice, so both the ordering and
  // the joining of records show in the result. Each object owns three vertices and three indices,
  // at offsets 0, 3, 6, 9 and 12.
  level.Version(14)
      .Shaders({"a/same", "b/same", "c/x_prop_fake", "d/PROP_FAKE"})
      .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 2),
                Object(1).GContainer(0, 3, 3, 0, 3, 3).Head(0, 1),
                Object(2).GContainer(0, 6, 3, 0, 6, 3).Head(0, 3),
                Object(3).GContainer(0, 9, 3, 0, 9, 3).Head(0, 1),
                Object(4).GContainer(0, 12, 3, 0, 12, 3).Head(0, 4)})
      .GeomVertexBuffers({Positions(0, 15)})
      .GeomIndexBuffers({IBlock({0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 1, 0, 0, 1, 2})})
      .Cform(kLevelBox);
  struct Case {
    const char* mode;
    std::string progress;
    std::vector<uint32_t> ids;
  };
  // Mode "3" leaves out block 2, "x_prop_fake", together with its dot, so the ids go from 1 to 3.
  // Block 3, "PROP_FAKE", stays in both modes because the match is case-sensitive.
  const Case cases[] = {{"1", ".\r0...", {0, 1, 2, 3}}, {"3", ".\r0..", {0, 1, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MemoryRun run = RunInMemory(level, c.mode);
    ASSERT_EQ(run.status, 0) << run.trace;
    std::string conv = ConversionTrace(run.trace);
    // Blocks are dropped only when the file is written, so one expected text for the first pass
    // serves both modes.
    EXPECT_EQ(conv.substr(0, conv.find(" compacting (full): second")),
              " compacting (full): first pass\n"
              "00001: +texture='same', max_v=6, max_i=6\n"
              "00002: +texture='same', max_v=3, max_i=3\n"
              "00003: +texture='x_prop_fake', max_v=3, max_i=3\n"
              "00004: +texture='PROP_FAKE', max_v=3, max_i=3\n");
    // A block has 3 vertices and 3 indices, except block 0 with 6 of each. That gives 4 * 3 + 3 =
    // 15, or 3 * 3 + 3 = 12 with one block dropped.
    std::string totals = std::to_string(c.ids.size() * 3 + 3);
    EXPECT_EQ(conv.substr(conv.find("making")), "making 4 blocks\n" + c.progress +
                                                    "\nwriting 'out.ogf' [v " + totals + ", i " +
                                                    totals + "] OK\n");
    OgfFile f = WalkModel(run.ogf);
    ASSERT_EQ(f.children.size(), c.ids.size());
    const char* shaders[] = {"a", "b", "c", "d"};
    const char* textures[] = {"same", "same", "x_prop_fake", "PROP_FAKE"};
    for (size_t n = 0; n < c.ids.size(); ++n) {
      uint32_t id = c.ids[n];
      EXPECT_EQ(f.children[n].chunk_id, id);
      EXPECT_EQ(f.children[n].shader, shaders[id]);
      EXPECT_EQ(f.children[n].texture, textures[id]);
      ExpectBlockHeader(f.children[n], kLevelBox);
    }
    // Block 0 holds records 1 and 3: the second's indices are offset by 3.
    EXPECT_EQ(f.children[0].indices, (std::vector<uint16_t>{0, 1, 2, 5, 4, 3}));
    // Vertex 3 of the block is the first of Object(3), whose vertices start at 9 in the buffer.
    EXPECT_EQ(f.children[0].vertices.at(3).pos[0], 9.0f);
  }
}

// ---- Straight into the writer, over blocks made by hand ---------------------------------------

MixBlock Block(uint32_t v, uint32_t i, const std::string& tex = "t", const std::string& sh = "s") {
  MixBlock b;
  b.tex = tex;
  b.shader = sh;
  // The counts are stored here and again on the part, in step with the sizes of verts and inds.
  // Either may be 0, which makes a block that the writer leaves out.
  b.v_cnt = v;
  b.i_cnt = i;
  // One part holds it all.
  BlockPart& part = b.parts.emplace_back();
  part.v_cnt = v;
  part.i_cnt = i;
  for (uint32_t k = 0; k < v; ++k) {
    // The two 9s at the end are not stored in the file: a written vertex is the eight floats
    // before them.
    part.verts.push_back(LevVertex{float(k), 1, 2, 0, 1, 0, 0.5f, 0.25f, 9, 9});
  }
  // With v at 0 the modulo would divide by zero, so 1 is used and each index becomes 0, as in
  // Block(0, 3).
  for (uint32_t k = 0; k < i; ++k) part.inds.push_back(static_cast<uint16_t>(k % (v ? v : 1)));
  return b;
}

struct Written {
  bool ok;
  std::string trace;
  std::vector<uint8_t> bytes;
};

// Runs the writer alone, without reading a level. The model arrives in w.bytes through to.memory,
// and "out.ogf" is the name seen in the trace. The trace is taken after the writer returns, so
// that it includes the closing "writing" line.
Written Write(const CompactedModel& cm, bool no_lods_fake = false,
              const std::array<float, 6>& box = kLevelBox) {
  TraceCapture trace;
  Trace t;
  t.out = trace.out();
  Options opt;
  opt.convert = opt.optimized = true;
  opt.no_lods_fake = no_lods_fake;
  OgfTarget to;
  to.dest = "out.ogf";
  std::copy(box.begin(), box.end(), to.bbox);
  Written w;
  to.memory = &w.bytes;
  w.ok = WriteCompactedOgf(cm, opt, t, to);
  w.trace = trace.Take();
  return w;
}

TEST(WriteCompactedOgf, ChildOfABlockHasSize194) {
  CompactedModel cm;
  cm.blocks.push_back(Block(3, 3));
  Written w = Write(cm);
  ASSERT_TRUE(w.ok);
  // The child's 194 bytes are four chunks, each with 8 bytes of id and size: 52 for the header, 12
  // for the names, 112 for the vertices and 18 for the indices. The child's own id and size make
  // it 202.
  ByteWriter want = ModelStart(kLevelBox, 202);
  want.U32(0).U32(194);
  // 44 is 4 bytes of version, type and shader id, 24 of box and 16 of sphere.
  want.U32(1).U32(44).U8(4).U8(0).U16(0);
  for (float v : kLevelBox) want.F32(v);
  want.F32(0).F32(0).F32(0).F32(0);
  want.U32(2).U32(4).CStr("t").CStr("s");
  // 104 is the format and the count, 4 bytes each, and 3 vertices of 32 bytes.
  want.U32(3).U32(104).U32(0x112).U32(3);
  for (int k = 0; k < 3; ++k)
    want.F32(float(k)).F32(1).F32(2).F32(0).F32(1).F32(0).F32(0.5f).F32(0.25f);
  want.U32(4).U32(10).U32(3).U16(0).U16(1).U16(2);
  EXPECT_EQ(w.bytes, want.bytes());
  EXPECT_EQ(w.trace,
            "creating 'out.ogf'\nmaking 1 blocks\n.\r0\nwriting 'out.ogf' [v 3, i 3] OK\n");
}

TEST(WriteCompactedOgf, BlocksLeftOutAndProgressByBlockIndex) {
  for (bool no_lods_fake : {true, false}) {
    SCOPED_TRACE(no_lods_fake ? "no_lods_fake" : "lods_fake");
    CompactedModel cm;
    // Block 1 has neither vertices nor indices and yields only the vCount message, so the vertex
    // count is tested first. Block 2 lacks indices and block 3 lacks vertices. The loop then fills
    // indices 5 to 52 with 48 plain blocks.
    cm.blocks.push_back(Block(3, 3, "wood_prop_fake"));
    cm.blocks.push_back(Block(0, 0));
    cm.blocks.push_back(Block(3, 0));
    cm.blocks.push_back(Block(0, 3));
    cm.blocks.push_back(Block(3, 3, "PROP_FAKE"));
    while (cm.blocks.size() < 53) cm.blocks.push_back(Block(3, 6));
    Written w = Write(cm, no_lods_fake);
    ASSERT_TRUE(w.ok);
    // Blocks 4 to 52 are written: the number after "\r" is the block's index.
    std::string dots = std::string(47, '.') + "\r50" + "..";
    // Blocks 4 to 52 are 49 blocks of 3 vertices, 147 in all. Block 4 has 3 indices and the other
    // 48 have 6 each, 291 in all. Block 0 adds 3 to both sums when it is kept.
    uint32_t v = 49 * 3, i = 3 + 48 * 6;
    std::string first = ".\r0";
    if (no_lods_fake) {
      first.clear();
    } else {
      v += 3;
      i += 3;
    }
    EXPECT_EQ(w.trace, "creating 'out.ogf'\nmaking 53 blocks\n" + first +
                           " blk: vCount is zero sized!!!\n"
                           " blk: iCount is zero sized!!!\n"
                           " blk: vCount is zero sized!!!\n" +
                           dots + "\nwriting 'out.ogf' [v " + std::to_string(v) + ", i " +
                           std::to_string(i) + "] OK\n");
    OgfFile f = WalkModel(w.bytes);
    size_t skipped = no_lods_fake ? 1 : 0;
    // Of 53 blocks the three with a zero count are always left out, which leaves 50, or 49 without
    // block 0.
    ASSERT_EQ(f.children.size(), 50u - skipped);
    if (!no_lods_fake) {
      EXPECT_EQ(f.children[0].texture, "wood_prop_fake");
    }
    EXPECT_EQ(f.children[1 - skipped].chunk_id, 4u);
    EXPECT_EQ(f.children[1 - skipped].texture, "PROP_FAKE");
    EXPECT_EQ(f.children.back().chunk_id, 52u);
    // 8 + 90 + lt + ls + 32 v + 2 i for each child written.
    EXPECT_EQ(w.bytes.size(), 178u + (no_lods_fake ? 0 : 215) + 210 + 48 * 208);
    for (const OgfChild& c : f.children) ExpectBlockHeader(c, kLevelBox);
  }
}

// The block table has no fixed capacity. Blocks of 65535 and of 1 vertex alternate, so that each
// object closes the block before it: 2000 blocks for the first id and one more for the second.
TEST(WriteCompactedOgf, MoreThan2000Blocks) {
  auto m = std::make_unique<LevelModel>();
  m->textures = 3;
  m->texture_table.shader_name[1] = "s1";
  m->texture_table.texture_name[1] = "prop_fake_many";  // left out of the file, to keep it small
  m->texture_table.shader_name[2] = "s2";
  m->texture_table.texture_name[2] = "last";
  morvane::test::ReserveObjectTable(*m);
  for (uint32_t n = 0; n < 2000; ++n) {
    ObjRecord& r = morvane::test::AddRecord(*m);
    // A sum of 65536 is one vertex too many for a block, so 65535 + 1 splits just as 1 + 65535
    // does, and no two neighbours share a block.
    uint32_t v = n % 2 == 0 ? 65535 : 1;
    r.sh_id = 1;
    r.range[0].v_cnt = v;
    r.range[0].i_cnt = 3;
    r.verts.emplace(v);
    // The record's number is stored in its last vertex, so that a block can be traced back to its
    // record after compaction.
    r.verts->back().px = static_cast<float>(n);
    r.inds = std::vector<uint16_t>{0, 0, 0};
  }
  ObjRecord& last = morvane::test::AddRecord(*m);
  last.sh_id = 2;
  last.range[0].v_cnt = 3;
  last.range[0].i_cnt = 3;
  last.verts.emplace(3);
  last.inds = std::vector<uint16_t>{0, 1, 2};
  CompactedModel cm;
  {
    // This capture ends with the scope, before Write opens its own, so the compaction's lines stay
    // out of the trace compared below.
    TraceCapture trace;
    Trace t;
    t.out = trace.out();
    cm = CompactByTexture(*m, t);
  }
  ASSERT_EQ(cm.blocks.size(), 2001u);
  EXPECT_EQ(cm.blocks[1999].v_cnt, 1u);
  std::vector<LevVertex> verts;
  std::vector<uint16_t> inds;
  // Record 1999 is odd and has a single vertex, so the last vertex of its block carries x 1999.
  morvane::test::FillBlock(cm.blocks[1999], verts, inds);
  EXPECT_EQ(verts.back().px, 1999.0f);
  EXPECT_EQ(cm.blocks[2000].sh_id, 2);
  Written w = Write(cm, true);
  ASSERT_TRUE(w.ok);
  // All 2000 blocks of the first id are dropped, yet the number printed is still the block's
  // index, 2000.
  EXPECT_EQ(w.trace,
            "creating 'out.ogf'\nmaking 2001 blocks\n.\r2000\nwriting 'out.ogf' [v 3, i 3] OK\n");
  OgfFile f = WalkModel(w.bytes);
  ASSERT_EQ(f.children.size(), 1u);
  EXPECT_EQ(f.children[0].chunk_id, 2000u);
  EXPECT_EQ(f.children[0].texture, "last");
}

}  // namespace
}  // namespace morvane
