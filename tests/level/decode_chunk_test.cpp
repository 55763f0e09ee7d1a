// DecodeChunk: its entry line, compressed chunks, the 9/10 swap, the dispatch and its result.
#include "level/decode_chunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "support/chunk_reader_test.h"
#include "support/in_memory_run.h"
#include "support/model_walk.h"
#include "support/trace_lines.h"

namespace {

using levelkit::Bytes;
using levelkit::EncodeIndexBuffers;
using levelkit::EncodeShaders;
using levelkit::EncodeSwiBuffers;
using levelkit::EncodeVersion;
using levelkit::EncodeVertexBuffers;
using levelkit::IBlock;
using levelkit::VBlock;
using morvane::test::DecodeEntryLine;

// Every call checks that it ends at the payload's end, whatever the reader consumed.
class DecodeChunk : public morvane::test::ChunkReaderTest {
 protected:
  // A fresh model in dump mode at this version.
  void Fresh(int32_t version = 0) {
    Reset();
    // The version is written straight into the model, not sent as a version chunk, so a case can
    // start at 9 or -1 without the "unsupported version" line entering its trace.
    m_.level_version = version;
  }
};

// Reader lines of the payloads used below, as each reader prints them.
const Bytes kVertexPayload = EncodeVertexBuffers({VBlock(levelkit::Decl{}).Count(5)});
// The total comes from the count field, so a block declared with Count(5) over an empty
// declaration needs no vertex data: the payload is 16 bytes and the last line still says 5.
const char* const kVertexLines = "  numvblocks = 1\n    vBlock[0]\n    tot_vert_blks: 5\n";
// Seven indices make the payload 4 + 4 + 7 * 2 = 22 bytes, the 0x16 in the entry lines below, and
// 7 / 3 rounds down to 2 faces.
const Bytes kIndexPayload = EncodeIndexBuffers({IBlock({0, 1, 2, 2, 1, 3, 4})});
const char* const kIndexLines =
    "  numiblocks = 1\n  iBlock[0]: '2 faces, 7 indexes'\n  totals: '2 faces, 7 indexes'\n";

// Runs one chunk per case on a fresh model and compares the whole trace, so an extra line fails as
// surely as a missing one. The result is 1 when a reader took the chunk, even an empty visuals
// chunk, and 0 when it was skipped.
TEST_F(DecodeChunk, DispatchesOnTheTypeAndReturnsWhetherItDecoded) {
  struct Case {
    const char* name;
    // A full 32-bit id: the low word is the type, and the entry line prints that word alone, so
    // 0x0001000C shows as 0x000C and is named as type 12.
    uint32_t lev_blk;
    Bytes payload;
    std::string trace;
    int result;
  };
  const Bytes junk = {0xDE, 0xAD, 0xBE};
  const Case cases[] = {
      {"version", 1, EncodeVersion(14),
       " DecodeChunk(0x0001, 0x00000004)\n  level version = 0x0000000E\n", 1},
      {"shader_table", 2, EncodeShaders({}, 1),
       " DecodeChunk(0x0002, 0x00000005)\n  textures = 1\n", 1},
      {"visuals_of_length_0", 3, {}, " DecodeChunk(0x0003, 0x00000000)\n", 1},
      {"lights", 6, Bytes(108, 0),
       " DecodeChunk(0x0006, 0x0000006C)\n"
       "  light[0]:0:0 pos(0.000000,0.000000,0.000000) rot(0.000000,0.000000,0.000000)\n",
       1},
      {"crowns", 7, Bytes(18, 0),
       " DecodeChunk(0x0007, 0x00000012)\n  crowns = 1\n"
       "  crown[0]: pos(0.000000,0.000000,0.000000) 0.000000 0\n",
       1},
      {"vertex_buffers", 9, kVertexPayload,
       std::string(" DecodeChunk(0x0009, 0x00000010)\n") + kVertexLines, 1},
      {"index_buffers", 10, kIndexPayload,
       std::string(" DecodeChunk(0x000A, 0x00000016)\n") + kIndexLines, 1},
      {"swi_buffers", 11, EncodeSwiBuffers({}),
       " DecodeChunk(0x000B, 0x00000004)\n  numswiblocks = 0\n", 1},
      // Skipped in silence.
      {"type_4", 4, junk, " DecodeChunk(0x0004, 0x00000003)\n", 0},
      {"type_5", 5, junk, " DecodeChunk(0x0005, 0x00000003)\n", 0},
      {"type_8", 8, junk, " DecodeChunk(0x0008, 0x00000003)\n", 0},
      {"type_14", 14, junk, " DecodeChunk(0x000E, 0x00000003)\n", 0},
      {"type_255_not_compressed", 255, junk, " DecodeChunk(0x00FF, 0x00000003)\n", 0},
      {"type_4_empty", 4, {}, " DecodeChunk(0x0004, 0x00000000)\n", 0},
      // Unknown: named, then skipped.
      {"type_0", 0, junk, " DecodeChunk(0x0000, 0x00000003)\nunknown lev_blk = 0\n", 0},
      {"type_12", 12, junk, " DecodeChunk(0x000C, 0x00000003)\nunknown lev_blk = 12\n", 0},
      {"type_13", 13, junk, " DecodeChunk(0x000D, 0x00000003)\nunknown lev_blk = 13\n", 0},
      {"type_15", 15, junk, " DecodeChunk(0x000F, 0x00000003)\nunknown lev_blk = 15\n", 0},
      {"type_254", 254, junk, " DecodeChunk(0x00FE, 0x00000003)\nunknown lev_blk = 254\n", 0},
      {"type_256", 256, junk, " DecodeChunk(0x0100, 0x00000003)\nunknown lev_blk = 256\n", 0},
      {"type_65535", 0xFFFF, junk, " DecodeChunk(0xFFFF, 0x00000003)\nunknown lev_blk = 65535\n",
       0},
      {"unknown_with_high_word_1", 0x0001000C, junk,
       " DecodeChunk(0x000C, 0x00000003)\nunknown lev_blk = 12\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Starts at -1, which is neither of the two results, so a call that leaves it unset fails the
    // check.
    int result = -1;
    EXPECT_EQ(Decode(c.lev_blk, c.payload, &result), c.trace);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(DecodeChunk, EntryLineComesInConversionModesToo) {
  Converting(true);
  EXPECT_EQ(Decode(12, {1, 2}), " DecodeChunk(0x000C, 0x00000002)\nunknown lev_blk = 12\n");
  EXPECT_EQ(Decode(8, {1, 2}), " DecodeChunk(0x0008, 0x00000002)\n");
}

// The high word decides before the type does, so a type that has a reader is not read and type 12
// gets no "unknown" line. The entry line still shows the type without the high word: 0x8000000A
// prints as 0x000A.
TEST_F(DecodeChunk, CompressedChunksAreReportedAndSkipped) {
  struct Case {
    const char* name;
    uint32_t lev_blk;
    Bytes payload;
    const char* trace;
  };
  const Case cases[] = {
      {"index_buffers", 0x8000000A, kIndexPayload,
       " DecodeChunk(0x000A, 0x00000016)\nERR: compressed block.\n"},
      {"version", 0x80000001, EncodeVersion(14),
       " DecodeChunk(0x0001, 0x00000004)\nERR: compressed block.\n"},
      {"visuals", 0x80000003, Bytes(40, 0xFF),
       " DecodeChunk(0x0003, 0x00000028)\nERR: compressed block.\n"},
      // Taken as 255, so an unknown type is not named.
      {"unknown_type",
       0x8000000C,
       {1, 2, 3},
       " DecodeChunk(0x000C, 0x00000003)\nERR: compressed block.\n"},
      {"empty", 0x80000002, {}, " DecodeChunk(0x0002, 0x00000000)\nERR: compressed block.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    int result = -1;
    EXPECT_EQ(Decode(c.lev_blk, c.payload, &result), c.trace);
    EXPECT_EQ(result, 0);
    // The version case carries 14, so a version still at 0 shows that its payload was not read.
    EXPECT_EQ(m_.level_version, 0);
  }
  // The same in a conversion mode, at a version that swaps.
  Fresh(12);
  Converting(true);
  int result = -1;
  // At version 12 type 9 would go to the index reader, and the payload is a valid index chunk. A
  // swap that won over the compressed check would therefore print index lines here.
  EXPECT_EQ(Decode(0x80000009, kIndexPayload, &result),
            " DecodeChunk(0x0009, 0x00000016)\nERR: compressed block.\n");
  EXPECT_EQ(result, 0);
}

// The whole high word has to equal 0x8000. Testing just the top bit would wrongly catch 0x8001 and
// 0xFFFF, and 0x0080 is the same word with its bytes in the other order.
TEST_F(DecodeChunk, OnlyHighWord0x8000MeansCompressed) {
  for (uint32_t high : {0x8001u, 0x0001u, 0x7FFFu, 0xFFFFu, 0x0080u}) {
    SCOPED_TRACE(high);
    Fresh();
    int result = -1;
    EXPECT_EQ(Decode(high << 16 | 1, EncodeVersion(13), &result),
              " DecodeChunk(0x0001, 0x00000004)\n  level version = 0x0000000D\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(m_.level_version, 13);
  }
}

// Pairs versions with both ids to fix the edges of the range: 9 and 13 keep the numbering, 10 and
// 12 swap it. The last two rows add a high word at version 12, which must not hide the type from
// the swap.
TEST_F(DecodeChunk, VersionsTenToTwelveSwapVertexAndIndexChunks) {
  struct Case {
    int32_t version;
    uint32_t lev_blk;
    bool read_as_vertices;  // else as indices
  };
  const Case cases[] = {
      {12, 9, false},          {12, 10, true},         {10, 9, false},  {10, 10, true},
      {11, 9, false},          {9, 9, true},           {9, 10, false},  {13, 9, true},
      {13, 10, false},         {0, 9, true},           {-1, 10, false}, {0x7FFFFFFF, 9, true},
      {12, 0x00010009, false}, {12, 0x8001000A, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", id " + std::to_string(c.lev_blk));
    Fresh(c.version);
    // The payload suits the reader that is expected, not the type number, so sending the chunk to
    // the other reader yields different lines and fails.
    const Bytes& payload = c.read_as_vertices ? kVertexPayload : kIndexPayload;
    int result = -1;
    // The entry line shows the type as it came, before the swap.
    EXPECT_EQ(Decode(c.lev_blk, payload, &result),
              DecodeEntryLine(c.lev_blk, payload.size()) +
                  (c.read_as_vertices ? kVertexLines : kIndexLines));
    EXPECT_EQ(result, 1);
  }
}

TEST_F(DecodeChunk, SwapLeavesEveryOtherTypeAlone) {
  Fresh(12);
  EXPECT_EQ(Decode(11, EncodeSwiBuffers({})),
            " DecodeChunk(0x000B, 0x00000004)\n  numswiblocks = 0\n");
  EXPECT_EQ(Decode(8, {1}), " DecodeChunk(0x0008, 0x00000001)\n");
  EXPECT_EQ(Decode(12, {1}), " DecodeChunk(0x000C, 0x00000001)\nunknown lev_blk = 12\n");
}

// There is no Fresh between the calls: they share one model, because the point is the state a
// version chunk leaves behind. Type 9 is read as vertices, then as indices at version 11, then as
// vertices again at version 14.
TEST_F(DecodeChunk, VersionChunkDecidesTheSwapForTheChunksAfterIt) {
  EXPECT_EQ(Decode(9, kVertexPayload),
            std::string(" DecodeChunk(0x0009, 0x00000010)\n") + kVertexLines);
  Decode(1, EncodeVersion(11));
  EXPECT_EQ(Decode(9, kIndexPayload),
            std::string(" DecodeChunk(0x0009, 0x00000016)\n") + kIndexLines);
  // A later version chunk overwrites the version, and with it the numbering.
  Decode(1, EncodeVersion(14));
  EXPECT_EQ(Decode(9, kVertexPayload),
            std::string(" DecodeChunk(0x0009, 0x00000010)\n") + kVertexLines);
}

TEST_F(DecodeChunk, ReadersNeverPassTheirPayload) {
  // Every prefix of valid payloads, each in a buffer of exactly its length: the reader sees only
  // those bytes and the call always ends at the payload's end.
  struct Case {
    uint32_t lev_blk;
    Bytes payload;
  };
  const Case cases[] = {
      {1, EncodeVersion(14)},
      {2, EncodeShaders({"sh/tex,lm", "a/b"})},
      {6, levelkit::EncodeLights({{1, 2, {1, 2, 3}, {4, 5, 6}}, {}})},
      {7, levelkit::EncodeCrowns({{{1, 2, 3}, 4, 5}, {}})},
      {9, kVertexPayload},
      {10, kIndexPayload},
  };
  for (const Case& c : cases) {
    for (size_t n = 0; n <= c.payload.size(); ++n) {
      SCOPED_TRACE("type " + std::to_string(c.lev_blk) + ", " + std::to_string(n) + " bytes");
      for (bool convert : {false, true}) {
        // Version 14 does not swap, so 9 goes to the vertex reader and 10 to the index reader,
        // matching their payloads.
        Fresh(14);
        Converting(convert);
        if (convert) m_.objects.resize(1);
        std::string trace = Decode(c.lev_blk, Bytes(c.payload.begin(), c.payload.begin() + n));
        // rfind with position 0 is a starts-with test. Just the entry line is compared, since what
        // follows depends on where the cut falls.
        EXPECT_EQ(trace.rfind(DecodeEntryLine(c.lev_blk, n), 0), 0u) << trace;
      }
    }
  }
}

}  // namespace

namespace {

// The buffer chunks hand their copies to the records an earlier visuals chunk made: buffers
// that come first reach no record, whose geometry is then left out of the model.
TEST(ChunkOrder, BuffersReachOnlyTheRecordsOfAnEarlierVisualsChunk) {
  using namespace levelkit;
  // The record draws on vertex buffer 0 and index buffer 0, three of each from offset 0, and names
  // shader id 1, which is "s/t".
  const Object object = Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1);
  const VBlock vertices = VBlock(PlainDecl())
                              .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
                              .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
                              .Plain({0, 0, 1}, {0, 1, 0}, {0, 1});
  const IBlock indices({0, 1, 2});
  struct Case {
    const char* name;
    LevelBuilder level;
    // 1 when the record had both buffers, 0 when either was missing: in the third case the
    // vertices do come after the record, but the indices came too early.
    size_t children;
  };
  const Case cases[] = {
      {"visuals_first",
       LevelBuilder()
           .Version(12)
           .Shaders({"s/t"})
           .Visuals({object})
           .VertexBuffers({vertices})
           .IndexBuffers({indices}),
       1},
      {"buffers_first",
       LevelBuilder()
           .Version(12)
           .Shaders({"s/t"})
           .VertexBuffers({vertices})
           .IndexBuffers({indices})
           .Visuals({object}),
       0},
      {"indices_first",
       LevelBuilder()
           .Version(12)
           .Shaders({"s/t"})
           .IndexBuffers({indices})
           .Visuals({object})
           .VertexBuffers({vertices}),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* mode : {"0", "1"}) {
      morvane::test::MemoryRun run = morvane::test::RunInMemory(c.level, mode);
      // Losing the geometry is no failure of the run: the status is 0 in all three orders, so the
      // number of children is what tells them apart.
      EXPECT_EQ(run.status, 0) << run.trace;
      EXPECT_EQ(morvane::test::WalkModel(run.ogf).children.size(), c.children) << mode;
    }
  }
}

}  // namespace
