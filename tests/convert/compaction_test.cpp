// Merging the records of each shader id into blocks: both passes, their lines and the blocks'
// contents.
#include "convert/compaction.h"

#include <gtest/gtest.h>

#include <cstring>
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

// One record as a case table describes it. The fields are filled by position, so {1, 1000, 3, {},
// false, true} is id 1 with 1000 vertices and 3 indices, default index values, no vertex copy but
// an index copy. A change of field order changes the meaning of each case.
struct Obj {
  uint16_t sh_id;
  uint32_t v;
  uint32_t i;
  std::vector<uint16_t> inds = {};  // the indices, when not the default k % v
  // When false, the record keeps its count in range[0] but its optional copy stays unset, so a
  // count can be tested with no data behind it.
  bool has_verts = true;
  bool has_inds = true;
};

// Vertex k of record r sits at (r, k, 0.5): every copied vertex tells where it came from.
LevVertex VertexOf(uint32_t r, uint32_t k) {
  // The casts lose nothing: the largest k here is 69999, and a float holds every whole number up
  // to 2^24 exactly.
  return LevVertex{
      static_cast<float>(r), static_cast<float>(k), 0.5f, 2.0f, 0, 0, 0.25f, 0.75f, 0, 0};
}

// A block as the writer fills it.
struct Filled {
  std::vector<LevVertex> verts;
  std::vector<uint16_t> inds;
};

struct Fixture {
  // Held by pointer, so the model keeps its address when the Fixture is returned or moved.
  std::unique_ptr<LevelModel> m = std::make_unique<LevelModel>();
  std::vector<Obj> objs;
  std::string trace;
  // filled[n] belongs to cm.blocks[n]; ExpectBlock reads both with the same number.
  std::vector<Filled> filled;  // one per block
  CompactedModel cm;
};

// Compacts, with the trace in memory.
CompactedModel CompactTraced(LevelModel& m, std::string& text) {
  // The trace goes to the capture for the whole of CompactByTexture and is taken only afterwards,
  // so the text holds the lines of both passes in order.
  TraceCapture trace;
  Trace t;
  t.out = trace.out();
  CompactedModel cm = CompactByTexture(m, t);
  text = trace.Take();
  return cm;
}

// Entries 1 .. textures - 1 named "sh<id>/tex<id>".
// The blocks are filled, as the writer fills each before writing it.
Fixture Compact(uint32_t textures, std::vector<Obj> objs) {
  Fixture f;
  LevelModel& m = *f.m;
  m.textures = textures;
  // Entry 0 stays unnamed, and the second bound keeps the loop inside the table whatever count a
  // case asks for. With textures at 0 or 1 no entry is named at all.
  for (uint32_t id = 1; id < textures && id < kMaxTextures; ++id) {
    m.texture_table.shader_name[id] = "sh" + std::to_string(id);
    m.texture_table.texture_name[id] = "tex" + std::to_string(id);
    m.texture_table.lmap_name[id] = "lm" + std::to_string(id);
  }
  // By reference, because the generated indices must stay in the Obj: ExpectBlock later works out
  // the expected indices from them.
  for (Obj& o : objs) {
    // Read before AddRecord, so it is the number of the record about to be added, the one VertexOf
    // puts into px.
    uint32_t r = m.obj_count;
    ObjRecord& rec = morvane::test::AddRecord(m);
    rec.sh_id = o.sh_id;
    rec.range[0].v_cnt = o.v;
    rec.range[0].i_cnt = o.i;
    if (o.inds.empty()) {
      // With 3 vertices and 6 indices this gives 0, 1, 2, 0, 1, 2. A record without vertices gets
      // plain k, which avoids a remainder by zero.
      for (uint32_t k = 0; k < o.i; ++k) o.inds.push_back(static_cast<uint16_t>(o.v ? k % o.v : k));
    }
    if (o.has_verts) {
      rec.verts.emplace(o.v);
      for (uint32_t k = 0; k < o.v; ++k) (*rec.verts)[k] = VertexOf(r, k);
    }
    if (o.has_inds) rec.inds = o.inds;
  }
  // Copied after the loop, so the copy includes the default indices filled in there.
  f.objs = objs;
  f.cm = CompactTraced(m, f.trace);
  // Compaction only sets up the blocks; their vertices and indices come from FillBlock, in block
  // order, so that filled lines up with cm.blocks.
  for (const MixBlock& b : f.cm.blocks) {
    Filled& fb = f.filled.emplace_back();
    morvane::test::FillBlock(b, fb.verts, fb.inds);
  }
  return f;
}

// The block holds exactly these records, whole and in this order, their indices offset (as
// unsigned 16-bit values) by the vertices before them.
void ExpectBlock(const Fixture& f, uint32_t n, uint16_t sh_id, std::vector<uint32_t> records) {
  SCOPED_TRACE("block " + std::to_string(n));
  // A fatal assertion leaves this helper before the block is indexed, but the calling test goes
  // on.
  ASSERT_LT(n, f.cm.blocks.size());
  const MixBlock& blk = f.cm.blocks[n];
  const Filled& filled = f.filled[n];
  EXPECT_EQ(blk.sh_id, sh_id);
  EXPECT_EQ(blk.tex, "tex" + std::to_string(sh_id));
  EXPECT_EQ(blk.shader, "sh" + std::to_string(sh_id));
  std::vector<LevVertex> verts;
  std::vector<uint16_t> inds;
  for (uint32_t r : records) {
    // The number of vertices gathered so far, cut to 16 bits. The sum below is cut again, so index
    // 65535 after 3 vertices becomes 65538 - 65536 = 2.
    uint16_t shift = static_cast<uint16_t>(verts.size());
    for (uint32_t k = 0; k < f.objs[r].v; ++k) verts.push_back(VertexOf(r, k));
    for (uint16_t x : f.objs[r].inds) inds.push_back(static_cast<uint16_t>(x + shift));
  }
  EXPECT_EQ(blk.v_cnt, verts.size());
  EXPECT_EQ(blk.i_cnt, inds.size());
  // Must be fatal: the loop below indexes filled.verts by the expected size.
  ASSERT_EQ(filled.verts.size(), verts.size());
  for (size_t k = 0; k < verts.size(); ++k) {
    const LevVertex& got = filled.verts[k];
    // px and py identify the source record and vertex; nx and v show that more than the position
    // was copied.
    if (got.px != verts[k].px || got.py != verts[k].py || got.nx != verts[k].nx ||
        got.v != verts[k].v) {
      ADD_FAILURE() << "vertex " << k << " is (" << got.px << ", " << got.py << "), expected ("
                    << verts[k].px << ", " << verts[k].py << ")";
      // One report is enough: a single shift in order would otherwise fail for tens of thousands
      // of vertices.
      break;
    }
  }
  EXPECT_EQ(filled.inds, inds);
}

// These three lines are printed even when no block is made, so a case without blocks expects just
// them.
constexpr char kFirst[] = " compacting (full): first pass\n";
constexpr char kSecond[] = " compacting (full): second pass\n";
constexpr char kEnd[] = "parse complete\n";

// 40000 + 30000 passes 65535, so the second record closes the first block; 30000 + 20000 fits in
// the next. In the trace '*' marks a block closed because another of the same id follows, and '+'
// marks the last block of an id.
TEST(CompactByTexture, ThreeRecordsOfOneIdSplitAt65535Vertices) {
  Fixture f = Compact(4, {{3, 40000, 60000}, {3, 30000, 45000}, {3, 20000, 30000}});
  EXPECT_EQ(f.trace, std::string(kFirst) +
                         "00003: *texture='tex3', max_v=40000, max_i=60000\n"
                         "00003: +texture='tex3', max_v=50000, max_i=75000\n" +
                         kSecond +
                         "*mix_num 0: max_v=40000, max_i=60000\n"
                         "+mix_num 1: max_v=50000, max_i=75000\n" +
                         kEnd);
  ASSERT_EQ(f.cm.blocks.size(), 2u);
  ExpectBlock(f, 0, 3, {0});
  ExpectBlock(f, 1, 3, {1, 2});  // the third record's indices are offset by 30000
  // The second record fills index slots 0 to 44999, so slot 45000 is the third record's first
  // index, 0 + 30000.
  EXPECT_EQ(f.filled[1].inds[45000], 30000);
}

TEST(CompactByTexture, BlockLimitIs65535Vertices) {
  struct Case {
    const char* name;
    std::vector<Obj> objs;
    std::string lines;
    // One inner list of record numbers per block, in the order they are merged; an empty list is a
    // block without records.
    std::vector<std::vector<uint32_t>> blocks;
  };
  // The sum is tested before a record is added: 65000 + 535 = 65535 still fits, 65000 + 536 does
  // not. The test also applies to a block that is still empty, so a first record of 70000 closes a
  // block of 0 vertices and then goes into the next one whole, however large it is.
  const Case cases[] = {
      {"exactly_65535_share_a_block",
       {{1, 65000, 3}, {1, 535, 6}},
       std::string(kFirst) + "00001: +texture='tex1', max_v=65535, max_i=9\n" + kSecond +
           "+mix_num 0: max_v=65535, max_i=9\n" + kEnd,
       {{0, 1}}},
      {"one_more_starts_a_block_at_the_object_that_does_not_fit",
       {{1, 65000, 3}, {1, 536, 6}, {1, 7, 3}},
       std::string(kFirst) + "00001: *texture='tex1', max_v=65000, max_i=3\n" +
           "00001: +texture='tex1', max_v=543, max_i=9\n" + kSecond +
           "*mix_num 0: max_v=65000, max_i=3\n" + "+mix_num 1: max_v=543, max_i=9\n" + kEnd,
       {{0}, {1, 2}}},
      {"object_above_65535_gets_an_empty_block_ahead_of_it",
       {{1, 70000, 3}, {1, 10, 6}},
       std::string(kFirst) + "00001: *texture='tex1', max_v=0, max_i=0\n" +
           "00001: *texture='tex1', max_v=70000, max_i=3\n" +
           "00001: +texture='tex1', max_v=10, max_i=6\n" + kSecond +
           "*mix_num 0: max_v=0, max_i=0\n" + "*mix_num 1: max_v=70000, max_i=3\n" +
           "+mix_num 2: max_v=10, max_i=6\n" + kEnd,
       {{}, {0}, {1}}},
      // A later large object closes the block before it but gets no empty block.
      {"large_object_after_a_small_one",
       {{1, 5, 3}, {1, 65536, 3}},
       std::string(kFirst) + "00001: *texture='tex1', max_v=5, max_i=3\n" +
           "00001: +texture='tex1', max_v=65536, max_i=3\n" + kSecond +
           "*mix_num 0: max_v=5, max_i=3\n" + "+mix_num 1: max_v=65536, max_i=3\n" + kEnd,
       {{0}, {1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A table count of 2 makes 1 the only usable id, which is the id ExpectBlock is given below.
    Fixture f = Compact(2, c.objs);
    EXPECT_EQ(f.trace, c.lines);
    ASSERT_EQ(f.cm.blocks.size(), c.blocks.size());
    ASSERT_EQ(f.cm.blocks.size(), c.blocks.size());
    for (uint32_t n = 0; n < c.blocks.size(); ++n) ExpectBlock(f, n, 1, c.blocks[n]);
  }
}

TEST(CompactByTexture, WhichRecordsEnterABlockAndWhere) {
  struct Case {
    const char* name;
    // The usable ids are 1 to textures - 1, so a count of 3 allows 1 and 2.
    uint32_t textures;
    std::vector<Obj> objs;
    std::string lines;
    // The shader id of each block, with the numbers of the records in it.
    std::vector<std::pair<uint16_t, std::vector<uint32_t>>> blocks;
  };
  // A record counts by its vertices. In the first case the 5 vertices without indices still move
  // the third record's indices to 3 + 5 = 8 and up. In the second, a record with 6 indices but no
  // vertices adds nothing, so max_i is 6 and not 12. For the same reason id 3 gets no block in the
  // third case. In the last, 65000 + 1000 would have split the block, while 65000 + 500 = 65500
  // fits.
  const Case cases[] = {
      {"vertices_without_indices_offset_the_later_indices",
       3,
       {{1, 3, 3}, {1, 5, 0}, {1, 4, 3}},
       std::string(kFirst) + "00001: +texture='tex1', max_v=12, max_i=6\n" + kSecond +
           "+mix_num 0: max_v=12, max_i=6\n" + kEnd,
       {{1, {0, 1, 2}}}},
      {"indices_without_vertices_contribute_nothing",
       3,
       {{1, 3, 3}, {1, 0, 6, {7, 7, 7, 7, 7, 7}}, {1, 3, 3}},
       std::string(kFirst) + "00001: +texture='tex1', max_v=6, max_i=6\n" + kSecond +
           "+mix_num 0: max_v=6, max_i=6\n" + kEnd,
       {{1, {0, 2}}}},
      {"ids_ascend_and_each_keeps_object_table_order",
       4,
       {{2, 3, 3}, {1, 4, 3}, {2, 5, 6}, {3, 0, 3}, {1, 6, 3}},
       std::string(kFirst) + "00001: +texture='tex1', max_v=10, max_i=6\n" +
           "00002: +texture='tex2', max_v=8, max_i=9\n" + kSecond +
           "+mix_num 0: max_v=10, max_i=6\n" + "+mix_num 1: max_v=8, max_i=9\n" + kEnd,
       {{1, {1, 4}}, {2, {0, 2}}}},
      {"ids_0_and_past_the_table_never_enter",
       3,
       {{0, 3, 3}, {3, 3, 3}, {500, 3, 3}, {1, 3, 3}},
       std::string(kFirst) + "00001: +texture='tex1', max_v=3, max_i=3\n" + kSecond +
           "+mix_num 0: max_v=3, max_i=3\n" + kEnd,
       {{1, {3}}}},
      {"no_usable_id", 1, {{1, 3, 3}}, std::string(kFirst) + kSecond + kEnd, {}},
      {"no_shader_table", 0, {{1, 3, 3}}, std::string(kFirst) + kSecond + kEnd, {}},
      {"empty_object_table", 5, {}, std::string(kFirst) + kSecond + kEnd, {}},
      // An offset past 65535 wraps: 65535 + 3 is stored as 2.
      {"index_offset_wraps_at_16_bits",
       2,
       {{1, 3, 3}, {1, 3, 3, {65535, 0, 1}}},
       std::string(kFirst) + "00001: +texture='tex1', max_v=6, max_i=6\n" + kSecond +
           "+mix_num 0: max_v=6, max_i=6\n" + kEnd,
       {{1, {0, 1}}}},
      // Counts without the copies behind them: left out of both passes, so the blocks are still
      // filled exactly, even where counting the record would have split the block.
      {"records_without_copies_are_left_out",
       2,
       {{1, 65000, 3}, {1, 1000, 3, {}, false, true}, {1, 3, 3, {}, true, false}, {1, 500, 3}},
       std::string(kFirst) + "00001: +texture='tex1', max_v=65500, max_i=6\n" + kSecond +
           "+mix_num 0: max_v=65500, max_i=6\n" + kEnd,
       {{1, {0, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f = Compact(c.textures, c.objs);
    EXPECT_EQ(f.trace, c.lines);
    ASSERT_EQ(f.cm.blocks.size(), c.blocks.size());
    for (uint32_t n = 0; n < c.blocks.size(); ++n) {
      ExpectBlock(f, n, c.blocks[n].first, c.blocks[n].second);
    }
  }
  // The wrapped index, spelled out.
  Fixture f = Compact(2, {{1, 3, 3}, {1, 3, 3, {65535, 0, 1}}});
  // Written as literals because ExpectBlock works out its values with the same 16-bit arithmetic.
  // The second record's 65535, 0, 1 each gain 3 and become 2, 3, 4.
  EXPECT_EQ(f.filled[0].inds, (std::vector<uint16_t>{0, 1, 2, 2, 3, 4}));
}

// Blocks are kept apart by id and not by name: ids 1 and 2 share both names, yet only records 0
// and 2, both of id 1, are merged, giving 3 + 3 = 6 vertices.
TEST(CompactByTexture, IdsNamingTheSameTextureGiveSeparateBlocks) {
  auto m = std::make_unique<LevelModel>();
  m->textures = 3;
  for (uint32_t id : {1u, 2u}) {
    m->texture_table.shader_name[id] = "same_sh";
    m->texture_table.texture_name[id] = "same";
  }
  morvane::test::ReserveObjectTable(*m);
  for (uint16_t id : {1, 2, 1}) {
    ObjRecord& rec = morvane::test::AddRecord(*m);
    rec.sh_id = id;
    rec.range[0].v_cnt = 3;
    rec.range[0].i_cnt = 3;
    rec.verts.emplace(3, VertexOf(id, 0));
    rec.inds = std::vector<uint16_t>{0, 1, 2};
  }
  std::string trace;
  CompactedModel cm = CompactTraced(*m, trace);
  EXPECT_EQ(trace, std::string(kFirst) + "00001: +texture='same', max_v=6, max_i=6\n" +
                       "00002: +texture='same', max_v=3, max_i=3\n" + kSecond +
                       "+mix_num 0: max_v=6, max_i=6\n" + "+mix_num 1: max_v=3, max_i=3\n" + kEnd);
  ASSERT_EQ(cm.blocks.size(), 2u);
  EXPECT_EQ(cm.blocks[0].sh_id, 1);
  EXPECT_EQ(cm.blocks[1].sh_id, 2);
  EXPECT_EQ(cm.blocks[1].tex, "same");
  EXPECT_EQ(cm.blocks[1].shader, "same_sh");
}

// A shader table entry that the level promised but did not hold has no names to copy.
TEST(CompactByTexture, MissingShaderTableEntryMakesNoBlock) {
  // The count of 3 promises ids 1 and 2, but only entry 1 gets names. The record of id 2 comes
  // first and has full data, so the missing entry is the only reason it is left out, and id 1
  // still gets block number 0.
  auto m = std::make_unique<LevelModel>();
  m->textures = 3;
  m->texture_table.shader_name[1] = "s";
  m->texture_table.texture_name[1] = "t";
  morvane::test::ReserveObjectTable(*m);
  for (uint16_t id : {2, 1}) {
    ObjRecord& rec = morvane::test::AddRecord(*m);
    rec.sh_id = id;
    rec.range[0].v_cnt = 3;
    rec.range[0].i_cnt = 3;
    rec.verts.emplace(3);
    rec.inds = std::vector<uint16_t>{0, 1, 2};
  }
  std::string trace;
  CompactedModel cm = CompactTraced(*m, trace);
  EXPECT_EQ(trace, std::string(kFirst) + "00001: +texture='t', max_v=3, max_i=3\n" + kSecond +
                       "+mix_num 0: max_v=3, max_i=3\n" + kEnd);
  EXPECT_EQ(cm.blocks.size(), 1u);
}

// The vertices go in as decoded: a marker normal is not replaced in this mode.
TEST(CompactByTexture, LoadedLevelKeepsMarkerNormals) {
  using namespace levelkit;
  // The vertex layout holds positions only, so no normal comes from the level and each decoded
  // vertex carries the marker.
  LevelBuilder level;
  level.Version(14)
      .Shaders({"sh/tex"})
      .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1)})
      .GeomVertexBuffers(
          {VBlock({El(d3d::kFloat3, d3d::kPosition)}).F32({0, 0, 0, 1, 0, 0, 0, 1, 0})})
      .GeomIndexBuffers({IBlock({0, 1, 2})});
  test::MemoryRun run = test::RunInMemory(level, "1");
  ASSERT_EQ(run.status, 0) << run.trace;
  std::string want = std::string(kFirst) + "00001: +texture='tex', max_v=3, max_i=3\n" + kSecond +
                     "+mix_num 0: max_v=3, max_i=3\n" + kEnd + "creating 'out.ogf'\n";
  // Only the start of the conversion trace is compared, up to the line that opens the model; what
  // the writer prints after it is not part of this test.
  EXPECT_EQ(test::ConversionTrace(run.trace).substr(0, want.size()), want);
  EXPECT_EQ(run.trace.find("making normales"), std::string::npos);
  EXPECT_EQ(run.trace.find("o00000"), std::string::npos);
  OgfFile ogf = test::WalkModel(run.ogf);
  ASSERT_EQ(ogf.children.size(), 1u);
  ASSERT_EQ(ogf.children[0].vertices.size(), 3u);
  // The marker is read back from the finished model, so this covers the writer as well as the
  // compaction.
  for (const OgfVertex& v : ogf.children[0].vertices) {
    EXPECT_EQ(v.normal[0], kNormalMarker);
    EXPECT_EQ(v.normal[1], 0.0f);
    EXPECT_EQ(v.normal[2], 0.0f);
  }
}

// 2000 records that all name one block of 70000 vertices: 140 million vertices once each has
// its own copy, more than a model file can hold.
levelkit::LevelBuilder RecordsNamingOneLargeBlock() {
  using namespace levelkit;
  // 70000 * 2000 = 140,000,000 vertices, which passes 4 GiB as soon as a vertex takes 31 bytes in
  // the model. The level itself stays small, since the one shared block is 70000 * 12 = 840,000
  // bytes.
  constexpr uint32_t kVerts = 70000, kRecords = 2000;
  std::vector<Object> objects;
  for (uint32_t o = 0; o < kRecords; ++o) {
    objects.push_back(Object(o).GContainer(0, 0, kVerts, 0, 0, 0).Head(0, 1));
  }
  VBlock vb({El(d3d::kFloat3, d3d::kPosition)});
  // 12 bytes a vertex, the three floats of the only element declared; the values play no part, so
  // all are zero.
  vb.Vertices(Bytes(size_t{kVerts} * 12, 0));
  LevelBuilder level;
  level.Version(14).Shaders({"sh/tex"}).Visuals(objects).GeomVertexBuffers({vb});
  return level;
}

// Optimized conversion refuses before allocating any block.
TEST(ModelSizeLimit, OptimizedConversionRefusesBlocksNoModelCanHold) {
  test::MemoryRun run = test::RunInMemory(RecordsNamingOneLargeBlock(), "1");
  EXPECT_EQ(run.status, 1);
  // The error must follow the end of loading directly, which together with the missing
  // "compacting" line shows that neither pass began.
  EXPECT_NE(run.trace.find("loading OK\nERR: the model for 'out.ogf' would exceed 4 GiB.\n"),
            std::string::npos);
  EXPECT_EQ(run.trace.find("compacting"), std::string::npos);
  EXPECT_TRUE(run.ogf.empty());
}

// Normal conversion stops before its normals pass would unpack every record's vertices.
TEST(ModelSizeLimit, NormalConversionRefusesTheSameLevelBeforeItsNormals) {
  // The same level in mode 0, where the check comes at a different point: right after the parse,
  // with no normals line printed.
  test::MemoryRun run = test::RunInMemory(RecordsNamingOneLargeBlock(), "0");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.trace.find("level parse complete\nERR: the model for 'out.ogf' would exceed 4 GiB.\n"),
      std::string::npos);
  EXPECT_EQ(run.trace.find("making normales"), std::string::npos);
  EXPECT_TRUE(run.ogf.empty());
}

// Compaction leaves every block its records' parts, moved out of the records, and fills none:
// the writer fills each just before writing it.
TEST(CompactByTexture, BlocksHoldTheirRecordsPartsUntilFilled) {
  // The two ids are interleaved, and one record has vertices but no indices. All six have
  // vertices, so each must turn up as a part.
  std::vector<Obj> objs = {{1, 40000, 60000}, {2, 10, 0},        {1, 30000, 45000},
                           {2, 5, 9},         {1, 20000, 30000}, {1, 70000, 3}};
  LevelModel m;
  m.textures = 3;
  for (uint32_t id = 1; id < 3; ++id) {
    m.texture_table.shader_name[id] = "sh";
    m.texture_table.texture_name[id] = "tex";
  }
  for (const Obj& o : objs) {
    ObjRecord& rec = morvane::test::AddRecord(m);
    rec.sh_id = o.sh_id;
    rec.range[0].v_cnt = o.v;
    rec.range[0].i_cnt = o.i;
    // The copies have the right sizes but no set contents, since this test looks only at where
    // they end up.
    rec.verts.emplace(o.v);
    rec.inds.emplace(o.i);
  }
  std::string trace;
  CompactedModel cm = CompactTraced(m, trace);
  // Id 1 splits into blocks of 40000, 50000 and 70000 vertices; id 2 has one of 15.
  ASSERT_EQ(cm.blocks.size(), 4u);
  size_t parts = 0;
  for (const MixBlock& b : cm.blocks) parts += b.parts.size();
  // Summed over all blocks, so a record that was dropped or entered twice would change the total.
  EXPECT_EQ(parts, objs.size());
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    // The optional is still set after the move, but its vector is empty: the block's part now owns
    // the vertices, and the large copies do not exist twice.
    EXPECT_TRUE(m.objects[j].verts->empty()) << "record " << j << " keeps its copy";
  }
}

}  // namespace
}  // namespace morvane
