// The visuals chunk: objects, sub-chunks, end rules, the trace in both modes, and the records.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "model/level_model.h"
#include "support/chunk_reader_test.h"
#include "support/model_records.h"
#include "support/trace_lines.h"

namespace {

using levelkit::Bytes;
using levelkit::EncodeVisuals;
using levelkit::Object;
using morvane::kNoSwi;
using morvane::ObjRange;
using morvane::ObjRecord;

// Flattens a range so that one comparison covers all six fields and a failure prints them
// together. The order is that of the arguments of GContainer: vertex buffer, offset and count,
// then index buffer, offset and count.
std::array<uint32_t, 6> R(const ObjRange& r) {
  return {r.vb, r.v_off, r.v_cnt, r.ib, r.i_off, r.i_cnt};
}
// Copies n floats so that a whole array compares at once. The comparison is exact, which holds
// here because the test values (whole numbers and multiples of 0.5) have exact float forms. n must
// not exceed the length of the array behind f.
std::vector<float> Floats(const float* f, size_t n) {
  return std::vector<float>(f, f + n);
}

// Fixture that pins the inherited Decode to chunk id 3. The overloads here hide the two-argument
// one of the base, hence the qualified call. Tests read the result from m_, and stay in dump mode
// unless they call Convert first.
class Visuals : public morvane::test::ChunkReaderTest {
 protected:
  // Feeds one visuals chunk and returns everything it printed.
  std::string Decode(const Bytes& payload) { return ChunkReaderTest::Decode(3, payload); }
  // For tests that don't need the payload's size. Those that compare the whole trace encode the
  // objects themselves, because EntryLine has to be given the encoded length.
  std::string Decode(const std::vector<Object>& objects) { return Decode(EncodeVisuals(objects)); }
};

// The line that comes first in every expected trace, even for an empty chunk. The id must stay the
// same as the one Visuals::Decode passes on.
std::string EntryLine(size_t len) {
  return morvane::test::DecodeEntryLine(3, len);
}

// Payload for sub-chunks of which only the length matters, since the gap that ends an object is
// worked out from sizes.
Bytes Fill(size_t n, uint8_t value = 0) {
  return Bytes(n, value);
}

// Tests that must recognise a transform later change element 12 of a copy, so that it differs from
// both this matrix and a blank record.
const std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each object is read in dump mode and in conversion mode; the lines after the entry line.
struct TraceCase {
  // Passed to SCOPED_TRACE, so a failure inside the loops says which case it belongs to.
  const char* name;
  // Encoded together as one chunk, in this order. An empty list makes an empty payload.
  std::vector<Object> objects;
  // Expected text without Convert: a line for each object and sub-chunk, and how the object ended.
  const char* dump;
  // Expected text after Convert. Empty means that nothing but the entry line may be printed.
  const char* convert;
};

// An object's size includes an 8-byte header for each sub-chunk, but the reader's running count
// adds only the declared sizes, so the gap at the end is normally 8 per sub-chunk. In the first
// case the size is (8 + 24) + (8 + 44) = 84 and the count 24 + 44 = 68, which leaves 16. After the
// closing sub-chunk a gap of up to 32 ends the object; 33 does not. LastSize and ObjSize change a
// declared size without changing the bytes, which is how the damaged cases are made.
const TraceCase kTraceCases[] = {
    {"gcontainer_and_head_end_by_forced_eoo_84_68_16",
     {Object(0)
          .GContainer(0, 0, 3, 0, 0, 3)
          .Head(0, 1, {-1, -2, -3, 1, 2, 3}, {0.5f, 1.5f, -2}, 4)},
     "  [ OBJECT#0000 ] size 84\n"
     "   chunk = 0x15, size = 24\n"
     "    OGF4_GCONTAINER: (v:#0,0,3) (i:#0,0,3), size = 24\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x00 sh_id 1 bs.c(0.500000,1.500000,-2.000000), size = 44\n"
     "    object completed (forced EOO [84 - 68 = 16])\n",
     ""},
    {"vcontainer_icontainer_head_of_92_end_with_gap_24",
     {Object(3).VContainer(1, 2, 3).IContainer(4, 5, 6).Head(2, 7)},
     "  [ OBJECT#0003 ] size 92\n"
     "   chunk = 0x07, size = 12\n"
     "    OGF4_VCONTAINER: (v:#1,2,3), size = 12\n"
     "   chunk = 0x08, size = 12\n"
     "    OGF4_ICONTAINER: (i:#4,5,6), size = 12\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x02 sh_id 7 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "    object completed (forced EOO [92 - 68 = 24])\n",
     ""},
    {"children_l_object_of_76_is_completed_by_rule_1",
     {Object(1).Head(1, 0).ChildrenL({5, 6, 7})},
     "  [ OBJECT#0001 ] size 76\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x01 sh_id 0 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "   chunk = 0x0A, size = 16\n"
     "    OGF4_CHILDREN_L, size = 16, objcnt = 3\n"
     "    object completed\n",
     ""},
    // The fast path counts 54 and its inner chunk 46 more: the SWIDATA comes at 100 of 150, and
    // as 100 + 60 passes 150 it advances by 8; the id-0 chunk then closes at 120.
    {"swidata_60_at_100_of_150_advances_by_8_after_a_fast_path",
     {Object(2)
          .FastPath(Object().Raw(0x30, Fill(46, 0xAB)))
          .SwiData(4, 6, 30000, Fill(32))
          .Raw(0, Fill(12))},
     "  [ OBJECT#0002 ] size 150\n"
     "   chunk = 0x16, size = 54\n"
     "    OGF4_FASTPATH: 54\n"
     "   chunk = 0x30, size = 46\n"
     "    undef_chunk[0x#30], len: 46\n"
     "   chunk = 0x06, size = 60\n"
     "    OGF4_SWIDATA, len: 60\n"
     "    swi[0 of 4] = sz 24464, off 6\n"
     "   chunk = 0x00, size = 12\n"
     "    undef_chunk[0x#00], len: 12\n"
     "    object completed (forced EOO [150 - 120 = 30])\n",
     "!!! obj[0]: OGF4_SWIDATA without a geometry range, ignored\n"},
    // 40 + 28 reaches 68 without passing it: the full size counts.
    {"swidata_reaching_the_object_end_exactly_advances_by_its_size",
     {Object(0).FastPath(Object().Raw(0x30, Fill(16))).SwiData(1, 0, 2)},
     "  [ OBJECT#0000 ] size 68\n"
     "   chunk = 0x16, size = 24\n"
     "    OGF4_FASTPATH: 24\n"
     "   chunk = 0x30, size = 16\n"
     "    undef_chunk[0x#30], len: 16\n"
     "   chunk = 0x06, size = 28\n"
     "    OGF4_SWIDATA, len: 28\n"
     "    swi[0 of 1] = sz 6, off 0\n"
     "    object completed\n",
     "!!! obj[0]: OGF4_SWIDATA without a geometry range, ignored\n"},
    {"fast_path_contents_count_twice_and_run_past_the_object",
     {Object(0).FastPath(Object().GContainer(0, 0, 3, 0, 0, 3)).Head(0, 1)},
     "  [ OBJECT#0000 ] size 92\n"
     "   chunk = 0x16, size = 32\n"
     "    OGF4_FASTPATH: 32\n"
     "   chunk = 0x15, size = 24\n"
     "    OGF4_GCONTAINER: (v:#0,0,3) (i:#0,0,3), size = 24\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x00 sh_id 1 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "obj ended beyond limit (i 100 szobj 92).\n",
     "obj ended beyond limit (i 100 szobj 92).\n"},
    {"type_6_is_closed_by_id_11",
     {Object(6).GContainer(1, 2, 3, 4, 5, 6).Head(6, 2).Raw(11, {1, 2, 3, 4})},
     "  [ OBJECT#0006 ] size 96\n"
     "   chunk = 0x15, size = 24\n"
     "    OGF4_GCONTAINER: (v:#1,2,3) (i:#4,5,6), size = 24\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x06 sh_id 2 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "   chunk = 0x0B, size = 4\n"
     "    undef_chunk[0x#0B], len: 4\n"
     "    object completed (forced EOO [96 - 72 = 24])\n",
     ""},
    {"swicntr_that_does_not_close_ends_by_rule_3",
     {Object(0).Raw(0x30, Fill(40)).SwiCntr(3)},
     "  [ OBJECT#0000 ] size 60\n"
     "   chunk = 0x30, size = 40\n"
     "    undef_chunk[0x#30], len: 40\n"
     "   chunk = 0x14, size = 4\n"
     "    MT4_SWICNTR = 3, size = 4\n"
     "    null_object completed (forced EOO [60 - 44 = 16])\n",
     ""},
    {"swicntr_past_the_object_end_prints_the_unsigned_difference",
     {Object(0).SwiCntr(9).LastSize(100)},
     "  [ OBJECT#0000 ] size 12\n"
     "   chunk = 0x14, size = 100\n"
     "    MT4_SWICNTR = 9, size = 100\n"
     "    null_object completed (forced EOO [12 - 100 = 4294967208])\n",
     ""},
    // The head comes first: it stores nothing in conversion mode, but type 11 makes the
    // SWICNTR the closing chunk, so rule 2 ends the object, not rule 3.
    {"head_before_the_container_still_sets_the_closing_chunk",
     {Object(0).Head(11, 5, {1, 1, 1, 2, 2, 2}).GContainer(0, 0, 3, 0, 0, 3).SwiCntr(4)},
     "  [ OBJECT#0000 ] size 96\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x0B sh_id 5 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "   chunk = 0x15, size = 24\n"
     "    OGF4_GCONTAINER: (v:#0,0,3) (i:#0,0,3), size = 24\n"
     "   chunk = 0x14, size = 4\n"
     "    MT4_SWICNTR = 4, size = 4\n"
     "    object completed (forced EOO [96 - 72 = 24])\n",
     ""},
    {"id_0_closes_while_no_head_has_set_the_closing_chunk",
     {Object(0).Raw(0, Fill(8))},
     "  [ OBJECT#0000 ] size 16\n"
     "   chunk = 0x00, size = 8\n"
     "    undef_chunk[0x#00], len: 8\n"
     "    object completed (forced EOO [16 - 8 = 8])\n",
     ""},
    {"id_above_255_warns_and_is_read_as_unknown",
     {Object(0).Raw(0x100, {9, 9, 9, 9}).Raw(0, {})},
     "  [ OBJECT#0000 ] size 20\n"
     "   chunk = 0x100, size = 4\n"
     "!!! incorrect block (256), it is an object start\n"
     "    undef_chunk[0x#100], len: 4\n"
     "   chunk = 0x00, size = 0\n"
     "    undef_chunk[0x#00], len: 0\n"
     "    object completed (forced EOO [20 - 4 = 16])\n",
     "!!! incorrect block (256), it is an object start\n"},
    {"unknown_visual_type_warns_and_leaves_the_closing_chunk_at_0",
     {Object(0).Head(5, 0).Raw(0, {})},
     "  [ OBJECT#0000 ] size 60\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x05 sh_id 0 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "!!! unknown object (0x05) !!!\n"
     "   chunk = 0x00, size = 0\n"
     "    undef_chunk[0x#00], len: 0\n"
     "    object completed (forced EOO [60 - 44 = 16])\n",
     "!!! unknown object (0x05) !!!\n"},
    {"gap_of_exactly_32_closes_and_swidata_follows_the_second_container",
     {Object(0)
          .GContainer(0, 0, 3, 0, 10, 30)
          .GContainer(1, 0, 3, 1, 20, 60)
          .SwiData(1, 6, 4)
          .Head(0, 0)},
     "  [ OBJECT#0000 ] size 152\n"
     "   chunk = 0x15, size = 24\n"
     "    OGF4_GCONTAINER: (v:#0,0,3) (i:#0,10,30), size = 24\n"
     "   chunk = 0x15, size = 24\n"
     "    OGF4_GCONTAINER: (v:#1,0,3) (i:#1,20,60), size = 24\n"
     "   chunk = 0x06, size = 28\n"
     "    OGF4_SWIDATA, len: 28\n"
     "    swi[0 of 1] = sz 12, off 6\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x00 sh_id 0 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "    object completed (forced EOO [152 - 120 = 32])\n",
     "    *obj[0].type[0x00].range[1].swi[0] = sz 60 -> 12, off 6\n"},
    // The SWIDATA line names the type that the record holds at that moment.
    {"swidata_line_shows_the_type_stored_so_far",
     {Object(0).GContainer(0, 0, 3, 0, 0, 9).Head(11, 2).SwiData(1, 3, 2).SwiCntr(0)},
     "  [ OBJECT#0000 ] size 132\n"
     "   chunk = 0x15, size = 24\n"
     "    OGF4_GCONTAINER: (v:#0,0,3) (i:#0,0,9), size = 24\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x0B sh_id 2 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "   chunk = 0x06, size = 28\n"
     "    OGF4_SWIDATA, len: 28\n"
     "    swi[0 of 1] = sz 6, off 3\n"
     "   chunk = 0x14, size = 4\n"
     "    MT4_SWICNTR = 0, size = 4\n"
     "    object completed (forced EOO [132 - 100 = 32])\n",
     "    *obj[0].type[0x0B].range[0].swi[0] = sz 9 -> 6, off 3\n"},
    {"treedef2_and_container_values_printed_signed",
     {Object(0)
          .TreeDef2(kIdentity)
          .VContainer(0xFFFFFFFF, 2, 3)
          .IContainer(0, 0x80000000, 1)
          .Head(0, 0)},
     "  [ OBJECT#0000 ] size 204\n"
     "   chunk = 0x0C, size = 104\n"
     "    OGF4_TREEDEF2: xform[16] matrix, size = 104\n"
     "   chunk = 0x07, size = 12\n"
     "    OGF4_VCONTAINER: (v:#-1,2,3), size = 12\n"
     "   chunk = 0x08, size = 12\n"
     "    OGF4_ICONTAINER: (i:#0,-2147483648,1), size = 12\n"
     "   chunk = 0x01, size = 44\n"
     "    MT4_HEAD: type 0x00 sh_id 0 bs.c(0.000000,0.000000,0.000000), size = 44\n"
     "    object completed (forced EOO [204 - 172 = 32])\n",
     ""},
    {"objects_follow_each_other_until_the_length_is_used_up",
     {Object(0).Raw(0, Fill(8)), Object(1).Raw(0, {})},
     "  [ OBJECT#0000 ] size 16\n"
     "   chunk = 0x00, size = 8\n"
     "    undef_chunk[0x#00], len: 8\n"
     "    object completed (forced EOO [16 - 8 = 8])\n"
     "  [ OBJECT#0001 ] size 8\n"
     "   chunk = 0x00, size = 0\n"
     "    undef_chunk[0x#00], len: 0\n"
     "    object completed (forced EOO [8 - 0 = 8])\n",
     ""},
    {"empty_chunk_reads_nothing", {}, "", ""},
    // Damaged objects.
    {"swidata_declared_below_28_reads_its_record_and_skips_nothing",
     {Object(0).SwiData(1, 0, 2, {}, 20).Raw(0, {})},
     "  [ OBJECT#0000 ] size 44\n"
     "   chunk = 0x06, size = 20\n"
     "    OGF4_SWIDATA, len: 20\n"
     "    swi[0 of 1] = sz 6, off 0\n"
     "!!! OGF4_SWIDATA of 20 bytes is shorter than its 28-byte record\n"
     "   chunk = 0x00, size = 0\n"
     "    undef_chunk[0x#00], len: 0\n"
     "    object completed (forced EOO [44 - 20 = 24])\n",
     "!!! obj[0]: OGF4_SWIDATA without a geometry range, ignored\n"
     "!!! OGF4_SWIDATA of 20 bytes is shorter than its 28-byte record\n"},
    {"gap_of_33_does_not_close_and_the_chunk_ends_inside_the_object",
     {Object(0).Head(0, 0).LastSize(19)},
     "  [ OBJECT#0000 ] size 52\n"
     "   chunk = 0x01, size = 19\n"
     "    MT4_HEAD: type 0x00 sh_id 0 bs.c(0.000000,0.000000,0.000000), size = 19\n"
     "!!! visuals chunk ends inside an object (byte 60 of 60)\n",
     "!!! visuals chunk ends inside an object (byte 60 of 60)\n"},
    {"object_sizes_beyond_the_chunk",
     {Object(0).Raw(0, Fill(8)).ObjSize(20)},
     "  [ OBJECT#0000 ] size 20\n"
     "   chunk = 0x00, size = 8\n"
     "    undef_chunk[0x#00], len: 8\n"
     "    object completed (forced EOO [20 - 8 = 12])\n"
     "!!! visuals chunk ends before its objects do (byte 24 of 24)\n",
     "!!! visuals chunk ends before its objects do (byte 24 of 24)\n"},
    {"chunk_with_a_sub_chunk_larger_than_what_is_left",
     {Object(0).Raw(0x30, Fill(4)).LastSize(1000)},
     "  [ OBJECT#0000 ] size 12\n"
     "   chunk = 0x30, size = 1000\n"
     "    undef_chunk[0x#30], len: 1000\n"
     "!!! visuals chunk ends inside an object (byte 20 of 20)\n",
     "!!! visuals chunk ends inside an object (byte 20 of 20)\n"},
};

// Runs without Convert, so the full listing is expected. The payload is encoded separately because
// its length appears in the entry line.
TEST_F(Visuals, TraceInDumpMode) {
  for (const TraceCase& c : kTraceCases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so each has to start from a fresh state, or the records and the
    // mode of one case could leak into the next.
    Reset();
    Bytes payload = EncodeVisuals(c.objects);
    EXPECT_EQ(Decode(payload), EntryLine(payload.size()) + c.dump);
    // Holds for the objects that conversion would keep as well: dumping counts no records.
    EXPECT_EQ(m_.obj_count, 0);
  }
}

// Feeds the same payloads as the dump test. The listing disappears, structural warnings stay, and
// a SWIDATA that has a range prints the old and new index count instead. The warning about a
// SWIDATA without a range appears in this mode only, since only here is there a record to adjust.
TEST_F(Visuals, ConversionModePrintsOnlyWarningsAndTheSwiLine) {
  for (const TraceCase& c : kTraceCases) {
    SCOPED_TRACE(c.name);
    Reset();
    Convert();
    Bytes payload = EncodeVisuals(c.objects);
    EXPECT_EQ(Decode(payload), EntryLine(payload.size()) + c.convert);
  }
}

TEST_F(Visuals, TrailingBytesAfterTheLastObjectAreReported) {
  // The object claims 19 bytes but its sub-chunks take 16: the chunk's length is used up
  // by the sizes while 3 bytes are still unread.
  Bytes payload = EncodeVisuals({Object(0).Raw(0, Fill(8)).ObjSize(19)});
  // The encoded object is 8 bytes of header plus 16 of sub-chunk, 24 in all. Three more make 27,
  // which equals 8 + the claimed 19, so the sizes add up to the chunk's length although reading
  // stops at byte 24.
  payload.insert(payload.end(), {1, 2, 3});
  // The gap of 19 - 8 = 11 is within 32, so the object itself still closes normally and only the
  // leftover bytes draw a warning.
  EXPECT_EQ(Decode(payload), EntryLine(27) +
                                 "  [ OBJECT#0000 ] size 19\n"
                                 "   chunk = 0x00, size = 8\n"
                                 "    undef_chunk[0x#00], len: 8\n"
                                 "    object completed (forced EOO [19 - 8 = 11])\n"
                                 "!!! visuals chunk has 3 bytes after its last object\n");
}

// The object of the first trace case, checked here for what it stores. The container has to come
// before the head, because a head read before any range is not stored.
TEST_F(Visuals, ForcedEooObjectBecomesAKeptRecord) {
  Convert();
  Decode({Object(0)
              .GContainer(4, 5, 6, 7, 8, 9)
              .Head(0, 3, {-1, -2, -3, 1, 2, 3}, {0.5f, 1.5f, -2}, 4)});
  ASSERT_EQ(m_.obj_count, 1);
  const ObjRecord& r = m_.objects[0];
  EXPECT_EQ(r.type, 0);
  EXPECT_EQ(r.sh_id, 3);
  EXPECT_EQ(Floats(r.bbox, 6), (std::vector<float>{-1, -2, -3, 1, 2, 3}));
  // The first three values are the centre given to Head and the fourth is its last argument, the
  // radius.
  EXPECT_EQ(Floats(r.bsphere, 4), (std::vector<float>{0.5f, 1.5f, -2, 4}));
  EXPECT_EQ(R(r.range[0]), (std::array<uint32_t, 6>{4, 5, 6, 7, 8, 9}));
  // A single container leaves the second range blank.
  EXPECT_EQ(R(r.range[1]), (std::array<uint32_t, 6>{}));
  // An object without a SWICNTR is marked with kNoSwi, so that it can't be taken for one that
  // names entry 0.
  EXPECT_EQ(r.swi_idx, kNoSwi);
  // The chunk only names ranges in buffers; reading it attaches no vertices or indices to the
  // record.
  EXPECT_FALSE(r.verts);
  EXPECT_FALSE(r.inds);
}

// A vertex container fills the first half of a range and the index container after it the second
// half. If the index container opened a range of its own, 4, 5, 6 would turn up in range[1].
TEST_F(Visuals, VertexAndIndexContainersMakeOneRange) {
  Convert();
  Decode({Object(3).VContainer(1, 2, 3).IContainer(4, 5, 6).Head(2, 7)});
  ASSERT_EQ(m_.obj_count, 1);
  EXPECT_EQ(m_.objects[0].type, 2);
  EXPECT_EQ(m_.objects[0].sh_id, 7);
  EXPECT_EQ(R(m_.objects[0].range[0]), (std::array<uint32_t, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(R(m_.objects[0].range[1]), (std::array<uint32_t, 6>{}));
  EXPECT_EQ(m_.objects[0].swi_idx, kNoSwi);
}

// Which objects become records, and that a dropped one leaves its record to the next object.
TEST_F(Visuals, ObjectsAreKeptByTypeAndLodFlag) {
  // One object to judge and what should become of it. The kept_ fields are compared only when kept
  // is true; the other rows fill them with zeros.
  struct Case {
    const char* name;
    Object object;
    // Handed to Convert. With it set, types 7 and 11 are dropped while type 0 is still kept.
    bool no_lods_fake;
    bool kept;
    uint8_t kept_type;
    uint16_t kept_sh_id;
  };
  // All ones, so that its range can't be mistaken for the nines of the object that follows it.
  const Object g = Object(0).GContainer(1, 1, 1, 1, 1, 1);
  // Each object carries the sub-chunk that closes its type: SWICNTR for 11, CHILDREN_L for 1, id
  // 11 for 6, and id 0 where the type is unknown. Without it the object would not end where the
  // case needs it to.
  const Case cases[] = {
      {"type_0", Object(g).Head(0, 1), false, true, 0, 1},
      {"type_2", Object(g).Head(2, 1), false, true, 2, 1},
      {"type_7", Object(g).Head(7, 1), false, true, 7, 1},
      {"type_7_no_lods_fake", Object(g).Head(7, 1), true, false, 0, 0},
      {"type_11", Object(g).Head(11, 1).SwiCntr(0), false, true, 11, 1},
      {"type_11_no_lods_fake", Object(g).Head(11, 1).SwiCntr(0), true, false, 0, 0},
      {"type_0_no_lods_fake", Object(g).Head(0, 1), true, true, 0, 1},
      {"type_1", Object(g).Head(1, 1).ChildrenL({}), false, false, 0, 0},
      {"type_6", Object(g).Head(6, 1).Raw(11, {}), false, false, 0, 0},
      {"unknown_type_5", Object(g).Head(5, 1).Raw(0, {}), false, false, 0, 0},
      {"no_range", Object(0).Head(0, 1), false, false, 0, 0},
      // The head stored nothing, so the record's type is still 0: kept, even without lods.
      {"head_of_type_7_before_the_range",
       Object(0).Head(7, 1).GContainer(1, 1, 1, 1, 1, 1).SwiCntr(0), true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Convert(c.no_lods_fake);
    // The second object is kept in every case, so where it lands shows whether the first one used
    // up a record.
    Decode({c.object, Object(1).GContainer(9, 9, 9, 9, 9, 9).Head(0, 9)});
    // Index of the second object's record: 1 behind a kept object, 0 when the first was dropped
    // and its record reused.
    uint16_t next = c.kept ? 1 : 0;
    ASSERT_EQ(m_.obj_count, next + 1);
    if (c.kept) {
      EXPECT_EQ(m_.objects[0].type, c.kept_type);
      EXPECT_EQ(m_.objects[0].sh_id, c.kept_sh_id);
      EXPECT_EQ(R(m_.objects[0].range[0]), (std::array<uint32_t, 6>{1, 1, 1, 1, 1, 1}));
    }
    EXPECT_EQ(m_.objects[next].type, 0);
    EXPECT_EQ(m_.objects[next].sh_id, 9);
    EXPECT_EQ(R(m_.objects[next].range[0]), (std::array<uint32_t, 6>{9, 9, 9, 9, 9, 9}));
    // The record after the last kept one is ready for the next object.
    EXPECT_EQ(m_.objects[next + 1].type, 0);
    // Reads one record past the last kept one, so conversion must leave the table at least that
    // long here.
    EXPECT_EQ(m_.objects[next + 1].sh_id, 0);
  }
}

// The ignored head still has one effect: its type 11 makes SWICNTR the closing sub-chunk. What it
// would have stored, shader id, box and sphere, must all stay zero.
TEST_F(Visuals, HeadBeforeAnyContainerStoresNothing) {
  Convert();
  Decode({Object(0)
              .Head(11, 5, {1, 1, 1, 2, 2, 2}, {3, 3, 3}, 1)
              .GContainer(0, 0, 3, 0, 0, 3)
              .SwiCntr(4)});
  ASSERT_EQ(m_.obj_count, 1);  // its type stayed 0, and type 0 is kept
  const ObjRecord& r = m_.objects[0];
  EXPECT_EQ(r.type, 0);
  EXPECT_EQ(r.sh_id, 0);
  EXPECT_EQ(Floats(r.bbox, 6), std::vector<float>(6, 0.0f));
  EXPECT_EQ(Floats(r.bsphere, 4), std::vector<float>(4, 0.0f));
  EXPECT_EQ(R(r.range[0]), (std::array<uint32_t, 6>{0, 0, 3, 0, 0, 3}));
  // Unlike the head, the SWICNTR is stored, even though the record's type is 0.
  EXPECT_EQ(r.swi_idx, 4);
}

// Documents which fields survive when a record is handed on. Dropping an object clears its type
// and shader id but not the rest, so a later object inherits whatever it does not set itself.
TEST_F(Visuals, DiscardedObjectLeavesItsFieldsInTheReusedRecord) {
  Convert();
  std::array<float, 16> xform = kIdentity;
  xform[12] = 10;
  // Type 6 is not kept even with a range. The object sets both ranges, the transform, the box and
  // the SWI index, so that each can be looked for afterwards.
  Decode({Object(0)
              .GContainer(1, 2, 3, 4, 5, 6)
              .GContainer(7, 8, 9, 10, 11, 12)
              .TreeDef2(xform)
              .Head(6, 3, {1, 2, 3, 4, 5, 6}, {7, 8, 9}, 10)
              .SwiCntr(7)});
  // Nothing was counted, so record 0 is the one the next object will use.
  EXPECT_EQ(m_.obj_count, 0);
  EXPECT_EQ(m_.objects[0].type, 0);
  EXPECT_EQ(m_.objects[0].sh_id, 0);
  EXPECT_EQ(m_.objects[0].swi_idx, 7);
  EXPECT_EQ(Floats(m_.objects[0].bbox, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));

  // No Reset in between: a second chunk goes on with the same model. This object has one container
  // and no transform or SWICNTR, which leaves range[1] and xform for the old values to show
  // through.
  Decode({Object(1).GContainer(20, 21, 22, 23, 24, 25).Head(0, 1, {-1, -1, -1, 1, 1, 1})});
  ASSERT_EQ(m_.obj_count, 1);
  const ObjRecord& r = m_.objects[0];
  EXPECT_EQ(r.sh_id, 1);
  EXPECT_EQ(R(r.range[0]), (std::array<uint32_t, 6>{20, 21, 22, 23, 24, 25}));
  // Left over from the dropped object, as is the transform below.
  EXPECT_EQ(R(r.range[1]), (std::array<uint32_t, 6>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(Floats(r.xform, 16), std::vector<float>(xform.begin(), xform.end()));
  EXPECT_EQ(Floats(r.bbox, 6), (std::vector<float>{-1, -1, -1, 1, 1, 1}));
  // The new head carries a sphere of zeros, so the old 7, 8, 9, 10 is overwritten, not inherited.
  EXPECT_EQ(Floats(r.bsphere, 4), (std::vector<float>{0, 0, 0, 0}));
  // The old index 7 does not survive: a kept object without a SWICNTR gets kNoSwi.
  EXPECT_EQ(r.swi_idx, kNoSwi);
}

TEST_F(Visuals, RecordsTakeTransformAndSwiIndex) {
  Convert();
  std::array<float, 16> xform;
  // Sixteen different values, from -3 to 4.5 in steps of 0.5, so that a swapped or shifted element
  // is noticed.
  for (int i = 0; i < 16; ++i) xform[i] = 0.5f * static_cast<float>(i) - 3;
  // Four sub-chunks give a gap of 4 * 8 = 32, the largest that still closes an object.
  Decode({Object(0).GContainer(0, 0, 3, 0, 0, 3).TreeDef2(xform).Head(11, 2).SwiCntr(0x12345)});
  ASSERT_EQ(m_.obj_count, 1);
  EXPECT_EQ(m_.objects[0].type, 11);
  EXPECT_EQ(Floats(m_.objects[0].xform, 16), std::vector<float>(xform.begin(), xform.end()));
  EXPECT_EQ(m_.objects[0].swi_idx, 0x2345);  // the low 16 bits
}

// SWIDATA adds its offset to the range's index offset and replaces the index count with three per
// face, cut to 16 bits. For the first case that is 10 + 6 = 16 and 30000 * 3 = 90000, less 65536 =
// 24464.
TEST_F(Visuals, SwiDataAdjustsTheRangeReadLast) {
  struct Case {
    const char* name;
    Object object;
    // The ranges expected after the adjustment. An empty range1 stands for a blank range.
    std::array<uint32_t, 6> range0, range1;
  };
  // In the second case only range[1] changes, to 20 + 6 = 26 and 4 * 3 = 12, and range[0] keeps
  // its 10 and 30. In the third, 100 + 0xFFFFFFF0 is 100 - 16 = 84 modulo 2^32.
  const Case cases[] = {
      {"one_range_face_count_30000_gives_24464",
       Object(0).GContainer(0, 0, 3, 0, 10, 30).SwiData(1, 6, 30000).Head(0, 0),
       {0, 0, 3, 0, 16, 24464},
       {}},
      {"after_the_second_container",
       Object(0)
           .GContainer(0, 0, 3, 0, 10, 30)
           .GContainer(1, 0, 3, 1, 20, 60)
           .SwiData(1, 6, 4)
           .Head(0, 0),
       {0, 0, 3, 0, 10, 30},
       {1, 0, 3, 1, 26, 12}},
      {"after_vertex_and_index_containers",
       Object(0).VContainer(2, 0, 3).IContainer(2, 100, 30).SwiData(1, 0xFFFFFFF0, 1).Head(0, 0),
       {2, 0, 3, 2, 84, 3},  // the offset wraps around in 32 bits
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Convert();
    Decode({c.object});
    ASSERT_EQ(m_.obj_count, 1);
    EXPECT_EQ(R(m_.objects[0].range[0]), c.range0);
    EXPECT_EQ(R(m_.objects[0].range[1]), c.range1);
  }
}

TEST_F(Visuals, DumpModeStoresNothing) {
  // With an empty table a stray write would have no record to show up in. Three blank ones give it
  // a place for either object and one beyond.
  m_.objects.resize(3);  // even with records at hand
  std::array<float, 16> xform = kIdentity;
  // Between them the two objects hold every kind of sub-chunk that fills a record during
  // conversion.
  Decode(
      {Object(0).GContainer(1, 2, 3, 4, 5, 6).TreeDef2(xform).Head(0, 3, {1, 2, 3, 4, 5, 6}),
       Object(1).VContainer(1, 1, 1).IContainer(1, 1, 1).SwiData(1, 2, 3).Head(11, 1).SwiCntr(5)});
  EXPECT_EQ(m_.obj_count, 0);
  ASSERT_EQ(m_.objects.size(), 3u);
  for (int j = 0; j < 3; ++j) {
    const ObjRecord& r = m_.objects[j];
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.sh_id, 0);
    EXPECT_EQ(R(r.range[0]), (std::array<uint32_t, 6>{}));
    EXPECT_EQ(Floats(r.xform, 16), std::vector<float>(16, 0.0f));
    EXPECT_EQ(Floats(r.bbox, 6), std::vector<float>(6, 0.0f));
    // Still the initial 0: ending an object in dump mode does not write the field either.
    EXPECT_EQ(r.swi_idx, 0);
  }
}

// Tries all three container kinds as the third one. It must neither replace a range nor stop the
// head behind it from being stored.
TEST_F(Visuals, ThirdContainerIsIgnoredWithoutTouchingTheRecord) {
  Convert();
  // Shared start of all three objects; each extends its own copy, so the containers added below do
  // not pile up.
  const Object two = Object(0).GContainer(1, 1, 1, 1, 1, 1).GContainer(2, 2, 2, 2, 2, 2);
  // Three containers and a head leave a gap of exactly 32, so the objects still close. All of them
  // have id 0; the numbers 0 to 2 in the warnings are therefore record positions, not object ids.
  Bytes payload = EncodeVisuals({
      Object(two).GContainer(3, 3, 3, 3, 3, 3).Head(0, 1, {1, 2, 3, 4, 5, 6}),
      Object(two).VContainer(3, 3, 3).Head(0, 2),
      Object(two).IContainer(3, 3, 3).Head(0, 3),
  });
  EXPECT_EQ(Decode(payload),
            EntryLine(payload.size()) +
                "!!! obj[0]: no room for a third geometry range, container ignored\n"
                "!!! obj[1]: no room for a third geometry range, container ignored\n"
                "!!! obj[2]: no room for a third geometry range, container ignored\n");
  ASSERT_EQ(m_.obj_count, 3);
  for (uint16_t j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    const ObjRecord& r = m_.objects[j];
    // The head comes after the ignored container, so its id shows that reading went on normally.
    EXPECT_EQ(r.sh_id, j + 1);
    EXPECT_EQ(R(r.range[0]), (std::array<uint32_t, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(R(r.range[1]), (std::array<uint32_t, 6>{2, 2, 2, 2, 2, 2}));
    EXPECT_FALSE(r.verts);
    EXPECT_FALSE(r.inds);
    // The fields besides the ranges are checked too, since a range written past the second could
    // end up in one of them.
    EXPECT_EQ(Floats(r.xform, 16), std::vector<float>(16, 0.0f));
    EXPECT_EQ(r.swi_idx, kNoSwi);
  }
  EXPECT_EQ(Floats(m_.objects[0].bbox, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // The ignored containers must not reach the next free record either.
  EXPECT_EQ(R(m_.objects[3].range[0]), (std::array<uint32_t, 6>{}));
}

// The adjustment is dropped, not saved for the container that follows: the range keeps 10 and 30
// and does not become 16 and 12.
TEST_F(Visuals, SwiDataWithoutARangeStoresNothing) {
  Convert();
  Decode({Object(0).SwiData(1, 6, 4).GContainer(0, 0, 3, 0, 10, 30).Head(0, 1)});
  ASSERT_EQ(m_.obj_count, 1);
  EXPECT_EQ(R(m_.objects[0].range[0]), (std::array<uint32_t, 6>{0, 0, 3, 0, 10, 30}));
}

TEST_F(Visuals, ChunkEndingInsideAnObjectStillEndsTheObject) {
  Convert();
  Bytes payload = EncodeVisuals({Object(0).GContainer(1, 2, 3, 4, 5, 6).Head(0, 1)});
  // The object header takes 8 bytes, the container 32 and the head's own header 8, so the head's
  // payload starts at 48 and is cut at 60.
  payload.resize(60);  // 12 bytes into the head's payload
  // The position is 48, not 60: a payload that is cut short is not read in part.
  EXPECT_EQ(Decode(payload),
            EntryLine(60) + "!!! visuals chunk ends inside an object (byte 48 of 60)\n");
  // The range read before the cut is enough to keep the object, as its type is still 0.
  ASSERT_EQ(m_.obj_count, 1);
  // No part of the cut head is stored, not even the fields whose bytes were there.
  EXPECT_EQ(m_.objects[0].sh_id, 0);
  EXPECT_EQ(R(m_.objects[0].range[0]), (std::array<uint32_t, 6>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Visuals, FullObjectTableDropsFurtherObjects) {
  Convert();
  // Encoded once and repeated, which is enough since the record's position does not depend on the
  // object's id.
  const Bytes one = Object(0).GContainer(1, 0, 3, 1, 0, 3).Head(0, 1).Encode();
  Bytes payload;
  payload.reserve(one.size() * morvane::kMaxObjects + 400);
  for (uint32_t i = 0; i < morvane::kMaxObjects; ++i)
    payload.insert(payload.end(), one.begin(), one.end());
  std::array<float, 16> xform = kIdentity;
  xform[12] = 99;
  // Every value differs from those of the repeated object, so a write that landed in the last
  // record would show.
  const Object extra =
      Object(1).TreeDef2(xform).GContainer(9, 9, 9, 9, 9, 9).SwiData(1, 1, 1).Head(0, 2);
  // Sent twice to show that a dropped object leaves nothing behind that changes how the next one
  // is handled.
  for (int i = 0; i < 2; ++i) {
    Bytes b = extra.Encode();
    payload.insert(payload.end(), b.begin(), b.end());
  }
  std::string warnings;
  for (int i = 0; i < 2; ++i) {
    // One warning for each of the four sub-chunks, with the SWIDATA line after the third. That
    // line shows 9 -> 3 (1 face * 3), so the container's values were held for the SWIDATA although
    // the table has no record 30000.
    warnings +=
        "!!! too many objects, maximum is 30000\n"
        "!!! too many objects, maximum is 30000\n"
        "!!! too many objects, maximum is 30000\n"
        "    *obj[30000].type[0x00].range[0].swi[0] = sz 9 -> 3, off 1\n"
        "!!! too many objects, maximum is 30000\n";
  }
  EXPECT_EQ(Decode(payload), EntryLine(payload.size()) + warnings);
  EXPECT_EQ(m_.obj_count, morvane::kMaxObjects);
  // The table must not grow past the limit to make room for the dropped objects.
  EXPECT_EQ(m_.objects.size(), morvane::kMaxObjects);
  // The likeliest victim of a misplaced write: it must hold the repeated object's values, and an
  // untouched transform in place of the one with 99.
  const ObjRecord& last = m_.objects.back();
  EXPECT_EQ(last.sh_id, 1);
  EXPECT_EQ(R(last.range[0]), (std::array<uint32_t, 6>{1, 0, 3, 1, 0, 3}));
  EXPECT_EQ(Floats(last.xform, 16), std::vector<float>(16, 0.0f));
}

}  // namespace
