// The index-buffer and SWI chunks: traces, per-record copies, the SWI table held between them
// and applied in either order, and damaged counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "model/level_model.h"
#include "support/allocation_probe.h"
#include "support/chunk_reader_test.h"
#include "support/in_memory_run.h"
#include "support/model_records.h"
#include "support/trace_lines.h"

namespace {

using levelkit::Bytes;
using levelkit::EncodeIndexBuffers;
using levelkit::EncodeSwiBuffers;
using levelkit::IBlock;
using levelkit::SwiBlock;
using morvane::kNoSwi;
using morvane::ObjRecord;
using morvane::SwiEntry;

using Inds = std::vector<uint16_t>;

// Each value equals its own position, so a result such as {6, 7, 8} reads directly as the window
// it came from.
const Inds kNine = {0, 1, 2, 3, 4, 5, 6, 7, 8};

class IndexBuffers : public morvane::test::ChunkReaderTest {
 protected:
  IndexBuffers() { Reset(); }
  // A fresh model of this version, converting (with room for records) or dumping.
  void Reset(int32_t version = 14, bool convert = true) {
    // Named in full because this class's own Reset hides it; the bare name would call itself
    // without end.
    ChunkReaderTest::Reset();
    m_.level_version = version;
    if (convert) Convert();
  }
  ObjRecord& Rec(uint8_t type, uint32_t ib, uint32_t i_off, uint32_t i_cnt,
                 uint16_t swi_idx = kNoSwi) {
    ObjRecord& r = morvane::test::AddRecord(m_);
    r.type = type;
    r.range[0].ib = ib;
    r.range[0].i_off = i_off;
    r.range[0].i_cnt = i_cnt;
    r.swi_idx = swi_idx;
    return r;
  }

  // Feeds a payload as chunk `type` and returns the reader's lines.
  std::string Decode(uint16_t type, const Bytes& payload) { return ReaderLines(type, payload); }
  // Indices left packed point into the payload: copy them out while it lives.
  void WhilePayloadLives() override {
    for (uint32_t j = 0; j < m_.obj_count; ++j) morvane::test::UnpackIndices(m_.objects[j]);
  }
  // Versions 10 to 12 number the index chunk 9.
  std::string Index(const std::vector<IBlock>& blocks, std::optional<uint32_t> count = {}) {
    // Follows the model's current version, so a test can feed "the index chunk" without knowing
    // its type number.
    bool swapped = m_.level_version >= 10 && m_.level_version <= 12;
    return Decode(swapped ? 9 : 10, EncodeIndexBuffers(blocks, count));
  }
  std::string Swi(const std::vector<SwiBlock>& blocks, std::optional<uint32_t> count = {}) {
    return Decode(11, EncodeSwiBuffers(blocks, count));
  }
};

Inds Of(const ObjRecord& r) {
  // 0xDEAD marks "no copy", so that a missing copy cannot pass for an empty one, which is a valid
  // result.
  return r.inds ? *r.inds : Inds{0xDEAD};
}

TEST_F(IndexBuffers, Trace) {
  struct Case {
    const char* name;
    int32_t version;
    bool convert;
    std::vector<IBlock> blocks;
    const char* trace;
  };
  // Faces are rounded down per block and then added: 7, 3 and 2 indexes give 2 + 1 + 0 = 3, where
  // 12 / 3 would give 4. "*reversed!" marks the step that applies a held SWI table: it comes when
  // converting at versions 10 and 12, even without blocks, but neither in a dump nor at 13.
  const Case cases[] = {
      {"no_blocks_dump", 12, false, {}, "  numiblocks = 0\n  totals: '0 faces, 0 indexes'\n"},
      {"no_blocks_convert_12",
       12,
       true,
       {},
       "  numiblocks = 0\n  totals: '0 faces, 0 indexes'\n    *reversed!\n"},
      {"no_blocks_convert_10",
       10,
       true,
       {},
       "  numiblocks = 0\n  totals: '0 faces, 0 indexes'\n    *reversed!\n"},
      {"no_blocks_convert_13", 13, true, {}, "  numiblocks = 0\n  totals: '0 faces, 0 indexes'\n"},
      {"faces_drop_the_remainder",
       14,
       false,
       {IBlock({0, 1, 2, 3, 4, 5, 6}), IBlock({1, 2, 3}), IBlock({7, 7})},
       "  numiblocks = 3\n"
       "  iBlock[0]: '2 faces, 7 indexes'\n"
       "  iBlock[1]: '1 faces, 3 indexes'\n"
       "  iBlock[2]: '0 faces, 2 indexes'\n"
       "  totals: '3 faces, 12 indexes'\n"},
      {"same_trace_when_converting",
       14,
       true,
       {IBlock({0, 1, 2, 3, 4, 5, 6})},
       "  numiblocks = 1\n  iBlock[0]: '2 faces, 7 indexes'\n  totals: '2 faces, 7 indexes'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.version, c.convert);
    EXPECT_EQ(Index(c.blocks), c.trace);
  }
}

TEST_F(IndexBuffers, EveryMatchingRecordGetsItsOwnCopy) {
  // Seeded into two records to tell two failures apart: a range past its block removes the old
  // copy, while a block that does not exist leaves it alone.
  const Inds earlier = {42};
  Rec(0, 0, 2, 3);                      // 0
  Rec(0, 1, 0, 3);                      // 1
  Rec(0, 0, 1, 4);                      // 2: overlaps record 0
  // 7 + 0 does not pass the block's 7 indexes, so the record gets a copy with nothing in it rather
  // than none.
  Rec(0, 0, 7, 0);                      // 3: an empty copy at the very end
  Rec(0, 0, 5, 3).inds = earlier;       // 4: runs past block 0
  Rec(0, 2, 0, 1).inds = earlier;       // 5: no such block
  // Worked in more than 32 bits the end is 4294967297; wrapped to 32 bits it would be 1 and the
  // range would seem to fit.
  Rec(0, 0, 0xFFFFFFFF, 2);             // 6: past the end, without wrapping around
  ObjRecord& second = Rec(0, 9, 0, 1);  // 7: only its second range names block 0
  second.range[1].i_cnt = 1;
  EXPECT_EQ(Index({IBlock({10, 11, 12, 13, 14, 15, 0xFFFF}), IBlock({20, 21, 22})}),
            "  numiblocks = 2\n"
            "  iBlock[0]: '2 faces, 7 indexes'\n"
            "!!! obj[4]: indexes 5..8 run past iBlock[0] of 7, no copy\n"
            "!!! obj[6]: indexes 4294967295..4294967297 run past iBlock[0] of 7, no copy\n"
            "  iBlock[1]: '1 faces, 3 indexes'\n"
            "  totals: '3 faces, 10 indexes'\n");
  EXPECT_EQ(Of(m_.objects[0]), (Inds{12, 13, 14}));
  EXPECT_EQ(Of(m_.objects[1]), (Inds{20, 21, 22}));
  EXPECT_EQ(Of(m_.objects[2]), (Inds{11, 12, 13, 14}));
  EXPECT_EQ(Of(m_.objects[3]), Inds{});
  EXPECT_FALSE(m_.objects[4].inds);
  EXPECT_EQ(Of(m_.objects[5]), earlier);
  EXPECT_FALSE(m_.objects[6].inds);
  EXPECT_FALSE(m_.objects[7].inds);
  // Copying leaves the record's count alone; it is the SWI step that shrinks it.
  EXPECT_EQ(m_.objects[0].range[0].i_cnt, 3u);

  // Index values are copied as they are, and a later chunk replaces the copies.
  Index({IBlock({5, 0xFFFF, 0x8000, 7, 8, 9})});
  // Block 0 now holds other values, so offset 2 gives {0x8000, 7, 8}. The chunk has no block 1, so
  // record 1 keeps the copy it had.
  EXPECT_EQ(Of(m_.objects[0]), (Inds{0x8000, 7, 8}));
  EXPECT_EQ(Of(m_.objects[1]), (Inds{20, 21, 22}));
}

TEST_F(IndexBuffers, DumpModeCopiesNothing) {
  Reset(14, false);
  // Needed here by hand, because this fixture's Reset makes room for records just when converting.
  morvane::test::ReserveObjectTable(m_);
  Rec(0, 0, 0, 3);
  Index({IBlock({1, 2, 3})});
  EXPECT_FALSE(m_.objects[0].inds);
}

TEST_F(IndexBuffers, SwiTrace) {
  // An entry is taken from a block's first record. Its size is three times the record's second
  // number, kept in 16 bits: 30000 * 3 = 90000 turns into 90000 - 65536 = 24464.
  const std::vector<SwiBlock> blocks = {
      SwiBlock().Ignored({1, 2, 3, 4}).Record(6, 3, 0xFFFF).Record(99, 99),
      SwiBlock(0, 30000),
      SwiBlock(5, 1).Count(0),  // its first record is still read, and nothing after it
      SwiBlock(7, 2),
  };
  const char* trace =
      "  numswiblocks = 4\n"
      "    swi[0] = sz 9 / off 6, swicnt = 2\n"
      "    swi[1] = sz 24464 / off 0, swicnt = 1\n"
      "    swi[2] = sz 3 / off 5, swicnt = 0\n"
      "    swi[3] = sz 6 / off 7, swicnt = 1\n";
  Reset(14, false);
  EXPECT_EQ(Swi(blocks), trace);
  EXPECT_FALSE(state_.swi);  // a dump holds no table

  Reset(14, true);
  EXPECT_EQ(Swi(blocks), trace);
  ASSERT_TRUE(state_.swi);  // no index copy yet: held
  ASSERT_EQ(state_.swi->size(), 4u);
  const SwiEntry expected[] = {{6, 9}, {0, 24464}, {5, 3}, {7, 6}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*state_.swi)[i].off, expected[i].off) << i;
    EXPECT_EQ((*state_.swi)[i].sz, expected[i].sz) << i;
  }
}

TEST_F(IndexBuffers, SwiEntriesCutTheIndexListsDownToTheirWindows) {
  // The two leading values show where a window is counted from. The records start at offset 2, so
  // their copies hold 0 to 8, and window offsets count from the start of the copy: 100 or 101 in a
  // result would mean the block's start was used.
  const Inds block = {100, 101, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  Rec(0, 0, 2, 9);
  Rec(7, 0, 2, 9, 1);
  Rec(11, 0, 2, 9, 0);
  Rec(2, 0, 2, 9, 2);
  Index({IBlock(block)});
  EXPECT_EQ(Swi({SwiBlock(6, 1), SwiBlock(0, 3), SwiBlock(3, 2)}),
            "  numswiblocks = 3\n"
            "    swi[0] = sz 3 / off 6, swicnt = 1\n"
            "    swi[1] = sz 9 / off 0, swicnt = 1\n"
            "    swi[2] = sz 6 / off 3, swicnt = 1\n"
            "    *obj[1].type[0x07]: sz 9 -> 9\n"
            "    *obj[2].type[0x0B]: sz 9 -> 3\n"
            "    *obj[3].type[0x02]: sz 9 -> 6\n");
  EXPECT_EQ(Of(m_.objects[0]), kNine);
  EXPECT_EQ(m_.objects[0].range[0].i_cnt, 9u);
  EXPECT_EQ(Of(m_.objects[1]), kNine);  // off 0 and the whole count: unchanged
  EXPECT_EQ(m_.objects[1].range[0].i_cnt, 9u);
  // The window 6..8 is moved to the front and the count drops to 3, but the list keeps its nine
  // elements: the values after the third are leftovers of the old list.
  EXPECT_EQ(Of(m_.objects[2]), (Inds{6, 7, 8, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(m_.objects[2].range[0].i_cnt, 3u);
  // Source and target overlap here, positions 3..8 going to 0..5, so the move has to run from the
  // front.
  EXPECT_EQ(Of(m_.objects[3]), (Inds{3, 4, 5, 6, 7, 8, 6, 7, 8}));
  EXPECT_EQ(m_.objects[3].range[0].i_cnt, 6u);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(m_.objects[j].range[0].i_off, 2u);
  // Once applied, the table is dropped, so a later index chunk cannot apply it again.
  EXPECT_FALSE(state_.swi);
}

// The SWI chunk applies its table when record 0 has its indices; otherwise it holds the table
// for the index chunk, which applies it only up to version 12.
TEST_F(IndexBuffers, SwiBeforeAndAfterTheIndexChunk) {
  const std::string swi = "  numswiblocks = 1\n    swi[0] = sz 3 / off 6, swicnt = 1\n";
  const std::string index =
      "  numiblocks = 1\n  iBlock[0]: '3 faces, 9 indexes'\n  totals: '3 faces, 9 indexes'\n";
  const std::string reversed = "    *reversed!\n";
  const std::string apply = "    *obj[0].type[0x0B]: sz 9 -> 3\n";
  const Inds windowed = {6, 7, 8, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    int32_t version;
    bool convert;
    bool swi_first;
    std::string index_trace, swi_trace;
    bool applied;
    bool held_after;
  };
  // At version 12 the index chunk applies a held table right after "*reversed!"; if none is held
  // it reports the record, and the SWI chunk then does the work when it arrives. At 13 the index
  // chunk has no such step: a table that came first stays held and the indices stay whole. A dump
  // neither applies nor holds a table.
  const Case cases[] = {
      {"v12_swi_first", 12, true, true, index + reversed + apply, swi, true, false},
      {"v10_swi_first", 10, true, true, index + reversed + apply, swi, true, false},
      {"v12_swi_after", 12, true, false,
       index + reversed + "!!! obj[0].swi[0]: no SWI table is held, indexes kept\n", swi + apply,
       true, false},
      {"v13_swi_first_is_never_applied", 13, true, true, index, swi, false, true},
      {"v13_swi_after", 13, true, false, index, swi + apply, true, false},
      {"v12_dump_swi_first", 12, false, true, index, swi, false, false},
      {"v12_dump_swi_after", 12, false, false, index, swi, false, false},
      {"v14_dump_swi_first", 14, false, true, index, swi, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.version, c.convert);
    if (c.convert) Rec(11, 0, 0, 9, 0);
    std::string swi_trace, index_trace;
    if (c.swi_first) swi_trace = Swi({SwiBlock(6, 1)});
    index_trace = Index({IBlock(kNine)});
    if (!c.swi_first) swi_trace = Swi({SwiBlock(6, 1)});
    EXPECT_EQ(index_trace, c.index_trace);
    EXPECT_EQ(swi_trace, c.swi_trace);
    EXPECT_EQ(state_.swi.has_value(), c.held_after);
    if (c.convert) {
      EXPECT_EQ(Of(m_.objects[0]), c.applied ? windowed : kNine);
      EXPECT_EQ(m_.objects[0].range[0].i_cnt, c.applied ? 3u : 9u);
    }
  }
}

TEST_F(IndexBuffers, HeldTableSurvivesAnEmptySwiChunkAndGivesWayToANewOne) {
  Reset(12);
  Rec(0, 0, 0, 9, 0);
  Swi({SwiBlock(6, 1)});
  // An empty chunk is not an empty table: with numswiblocks 0 the held one stays, and the index
  // chunk below still cuts the list to 3.
  EXPECT_EQ(Swi({}), "  numswiblocks = 0\n");
  ASSERT_TRUE(state_.swi);
  EXPECT_EQ(state_.swi->size(), 1u);
  EXPECT_EQ(Index({IBlock(kNine)}),
            "  numiblocks = 1\n  iBlock[0]: '3 faces, 9 indexes'\n  totals: '3 faces, 9 indexes'\n"
            "    *reversed!\n    *obj[0].type[0x00]: sz 9 -> 3\n");
  EXPECT_EQ(Of(m_.objects[0]), (Inds{6, 7, 8, 3, 4, 5, 6, 7, 8}));

  Reset(12);
  Rec(0, 0, 0, 9, 0);
  Swi({SwiBlock(6, 1)});
  // The second table replaces the first as a whole; the two are not applied in turn. The final
  // list with count 6 is what window 3..8 gives on an uncut list.
  Swi({SwiBlock(3, 2)});
  Index({IBlock(kNine)});
  EXPECT_EQ(Of(m_.objects[0]), (Inds{3, 4, 5, 6, 7, 8, 6, 7, 8}));
  EXPECT_EQ(m_.objects[0].range[0].i_cnt, 6u);
  EXPECT_FALSE(state_.swi);
}

TEST_F(IndexBuffers, ReversedStepWithoutBlocksAppliesTheHeldTable) {
  Reset(12);
  Rec(0, 0, 0, 3, 0);
  Swi({SwiBlock(0, 1)});
  // The step runs even when the chunk brings no blocks. Record 0 then has no copy to cut, which is
  // reported, and the table is used up all the same.
  EXPECT_EQ(Index({}),
            "  numiblocks = 0\n  totals: '0 faces, 0 indexes'\n    *reversed!\n"
            "!!! obj[0].swi[0]: no index copy, indexes kept\n");
  EXPECT_FALSE(state_.swi);
}

// Record 0 with an empty copy has a copy: the SWI chunk applies its table at once.
TEST_F(IndexBuffers, EmptyCopyOfRecord0CountsAsACopy) {
  struct Case {
    const char* name;
    // Block 0 with a count of 0 yields an empty copy; block 5 does not exist and yields none.
    // Record 1 is the one with a window, while record 0 decides whether the table is applied now
    // or held.
    uint32_t record0_block;
    bool applied;
  };
  const Case cases[] = {{"empty_copy", 0, true}, {"no_copy", 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(13);
    Rec(0, c.record0_block, 0, 0);
    Rec(0, 0, 0, 9, 0);
    Index({IBlock(kNine)});
    EXPECT_EQ(Swi({SwiBlock(6, 1)}),
              std::string("  numswiblocks = 1\n    swi[0] = sz 3 / off 6, swicnt = 1\n") +
                  (c.applied ? "    *obj[1].type[0x00]: sz 9 -> 3\n" : ""));
    EXPECT_EQ(m_.objects[1].range[0].i_cnt, c.applied ? 3u : 9u);
    EXPECT_EQ(state_.swi.has_value(), !c.applied);
  }
}

TEST_F(IndexBuffers, FailedSwiPreconditionsKeepTheIndices) {
  Reset(13);
  Rec(0, 0, 0, 9, 3);  // no entry 3
  Rec(0, 0, 5, 9, 0);  // no copy: runs past the block
  // The window's end is 6 + 6 = 12, past the 9 copied indexes; for the next record 6 + 3 = 9 just
  // fits.
  Rec(0, 0, 0, 9, 0);  // entry 0's window 6..11 runs past the copy
  Rec(0, 0, 0, 9, 1);  // entry 1's window 6..8 ends right at the copy's end
  EXPECT_EQ(Index({IBlock(kNine)}),
            "  numiblocks = 1\n  iBlock[0]: '3 faces, 9 indexes'\n"
            "!!! obj[1]: indexes 5..14 run past iBlock[0] of 9, no copy\n"
            "  totals: '3 faces, 9 indexes'\n");
  // Record 0 has its copy, so the table is applied at once. A record whose check fails keeps its
  // list and count, and the loop goes on: record 3 is still cut after three failures.
  EXPECT_EQ(Swi({SwiBlock(6, 2), SwiBlock(6, 1)}),
            "  numswiblocks = 2\n"
            "    swi[0] = sz 6 / off 6, swicnt = 1\n"
            "    swi[1] = sz 3 / off 6, swicnt = 1\n"
            "!!! obj[0].swi[3]: no such SWI entry, indexes kept\n"
            "!!! obj[1].swi[0]: no index copy, indexes kept\n"
            "!!! obj[2].swi[0]: window runs past the index copy, indexes kept\n"
            "    *obj[3].type[0x00]: sz 9 -> 3\n");
  EXPECT_EQ(Of(m_.objects[0]), kNine);
  EXPECT_EQ(m_.objects[0].range[0].i_cnt, 9u);
  EXPECT_FALSE(m_.objects[1].inds);
  EXPECT_EQ(m_.objects[1].range[0].i_cnt, 9u);
  EXPECT_EQ(Of(m_.objects[2]), kNine);
  EXPECT_EQ(m_.objects[2].range[0].i_cnt, 9u);
  EXPECT_EQ(Of(m_.objects[3]), (Inds{6, 7, 8, 3, 4, 5, 6, 7, 8}));
}

TEST_F(IndexBuffers, CountsBeyondThePayload) {
  struct Case {
    const char* name;
    uint16_t type;
    Bytes payload;
    const char* trace;
    bool copied;    // record 0 got its indices
    int held = -1;  // entries of the held table, -1 for none
  };
  Bytes cut_swi = EncodeSwiBuffers({SwiBlock(0, 1)});
  // Keeps the 4-byte block count and 20 of the block's 28 bytes, so its last 8 bytes are missing
  // and no entry can be made of it.
  cut_swi.resize(4 + 20);
  // Block and index counts print signed and before they are checked, so 0xFFFFFFFF shows as -1,
  // with 4294967295 / 3 = 1431655765 faces. An index block that does not fit is not used in part:
  // with 4 claimed and 3 present, the record wants just 3 and still gets no copy. Blocks read
  // before the data ends do count.
  const Case cases[] = {
      {"numiblocks_beyond_the_blocks", 10, EncodeIndexBuffers({IBlock({1, 2, 3})}, 0xFFFFFFFF),
       "  numiblocks = -1\n"
       "  iBlock[0]: '1 faces, 3 indexes'\n"
       "!!! index buffers end after 1 of 4294967295 blocks\n"
       "  totals: '1 faces, 3 indexes'\n",
       true},
      {"indexes_beyond_the_bytes", 10, EncodeIndexBuffers({IBlock({1, 2}).Count(0xFFFFFFFF)}),
       "  numiblocks = 1\n"
       "  iBlock[0]: '1431655765 faces, -1 indexes'\n"
       "!!! iBlock[0]: 4294967295 indexes do not fit in the 4 bytes left\n"
       "  totals: '1431655765 faces, -1 indexes'\n",
       false},
      {"indexes_one_too_many", 10, EncodeIndexBuffers({IBlock({1, 2, 3}).Count(4)}),
       "  numiblocks = 1\n"
       "  iBlock[0]: '1 faces, 4 indexes'\n"
       "!!! iBlock[0]: 4 indexes do not fit in the 6 bytes left\n"
       "  totals: '1 faces, 4 indexes'\n",
       false},
      {"numswiblocks_beyond_the_blocks", 11, EncodeSwiBuffers({SwiBlock(0, 1)}, 0xFFFFFFFF),
       "  numswiblocks = -1\n"
       "    swi[0] = sz 3 / off 0, swicnt = 1\n"
       "!!! SWI buffers end after 1 of 4294967295 blocks\n",
       false, 1},
      {"swicnt_beyond_the_bytes", 11, EncodeSwiBuffers({SwiBlock(0, 1).Count(0xFFFFFFFF)}),
       "  numswiblocks = 1\n"
       "    swi[0] = sz 3 / off 0, swicnt = 4294967295\n"
       "!!! swi[0]: 4294967295 records do not fit in the 0 bytes left\n",
       false, 1},
      {"swi_block_cut_short", 11, cut_swi,
       "  numswiblocks = 1\n"
       "!!! SWI buffers end after 0 of 1 blocks\n",
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(14);
    Rec(0, 0, 0, 3);
    // Comes after the setup, so that memory taken for the object table is not measured.
    morvane::test::ResetLargestAllocation();
    EXPECT_EQ(Decode(c.type, c.payload), c.trace);
    // 64 KiB is far below what a count of 0xFFFFFFFF would ask for, so this catches a buffer sized
    // by the claimed count.
    EXPECT_LT(morvane::test::LargestAllocation(), 1u << 16);
    EXPECT_EQ(m_.objects[0].inds.has_value(), c.copied);
    // A held table without entries (0) differs from no table (-1): the SWI block cut short leaves
    // the former.
    EXPECT_EQ(state_.swi ? static_cast<int>(state_.swi->size()) : -1, c.held);
  }
}

// The whole dump of a small level of version 12: the buffer chunks come in `level` itself,
// vertex buffers as type 10 and index buffers as type 9.
TEST_F(IndexBuffers, DumpOfALevelTracesEveryBuffer) {
  using namespace levelkit;
  using namespace morvane::test;
  // The SWI chunk comes before the indices, the order in which a conversion at version 12 applies
  // the held table after "*reversed!"; the dump must show neither. The level has no shader table
  // either, though the record names shader id 1, and the status is still 0.
  const LevelBuilder level = LevelBuilder()
                                 .Version(12)
                                 .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1)})
                                 .VertexBuffers({VBlock(PlainDecl())
                                                     .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
                                                     .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
                                                     .Plain({0, 0, 1}, {0, 1, 0}, {0, 1})})
                                 .SwiBuffers({SwiBlock(0, 1)})
                                 .IndexBuffers({IBlock({0, 1, 2})});
  MemoryRun run = RunInMemory(LevelFiles(level), {"8"});
  EXPECT_EQ(run.status, 0);
  // The sizes follow from the layout: the index chunk is 4 + 4 + 3 * 2 = 14 bytes, and the
  // object's 84 are two chunks of 24 and 44 with an 8-byte header each, which is where the 16 in
  // "forced EOO" comes from.
  EXPECT_EQ(run.trace,
            kBanner + kLevelStart + ChunkLines(1, 0, 4) + "  level version = 0x0000000C\n" +
                ChunkLines(3, 0, 92) +
                "  [ OBJECT#0000 ] size 84\n"
                "   chunk = 0x15, size = 24\n"
                "    OGF4_GCONTAINER: (v:#0,0,3) (i:#0,0,3), size = 24\n"
                "   chunk = 0x01, size = 44\n"
                "    MT4_HEAD: type 0x00 sh_id 1 bs.c(0.000000,0.000000,0.000000), size = 44\n"
                "    object completed (forced EOO [84 - 68 = 16])\n" +
                ChunkLines(10, 0, 136) +
                "  numvblocks = 1\n"
                "    vBlock[0]\n"
                "    tot_vert_blks: 3\n" +
                ChunkLines(11, 0, 32) +
                "  numswiblocks = 1\n"
                "    swi[0] = sz 3 / off 0, swicnt = 1\n" +
                ChunkLines(9, 0, 14) +
                "  numiblocks = 1\n"
                "  iBlock[0]: '1 faces, 3 indexes'\n"
                "  totals: '1 faces, 3 indexes'\n" +
                kLoadingOk);
}

}  // namespace
