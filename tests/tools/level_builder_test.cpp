// The level kit's bytes, checked against layouts computed by hand from the format.
#include "levelkit/level_builder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace levelkit;
using morvane::test::FileExists;
using morvane::test::ListFiles;
using morvane::test::ReadFile;
using morvane::test::TempFolder;

// "00 01 ff" style: two hex digits a byte, anything else between them is ignored.
std::string ToHex(const Bytes& bytes) {
  std::string s;
  // Room for a space, two digits and the closing zero, the longest piece printed for a byte.
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The space goes before each byte but the first, so the bytes 0, 1 and 255 become 00 01 FF
    // with no space at either end.
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    s += buf;
  }
  return s;
}

// Works in two passes: the digits are gathered first and then taken in pairs. Grouping in the
// listing therefore carries no meaning, and 0100 0000 reads the same as 01000000, which lets the
// expected strings group their bytes by field.
Bytes FromHex(const char* hex) {
  Bytes bytes;
  std::string digits;
  // The cast to unsigned char keeps the argument within the range isxdigit accepts where char is
  // signed.
  for (const char* p = hex; *p; ++p)
    if (std::isxdigit(static_cast<unsigned char>(*p))) digits += *p;
  // Pairs start at even positions, so 5400 gives 54 and 00. A last digit without a partner makes
  // no byte.
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// One builder result beside the bytes expected of it. The table is filled during static
// initialisation, so each result is encoded before a test starts, and an exception from a builder
// there would end the program instead of failing one test.
struct Case {
  const char* name;
  Bytes actual;
  // Multi-byte fields are listed low byte first: a size of 84 stands as 54000000 and a chunk type
  // of 0x00FF as FF00.
  const char* expected;  // hex
};

// Floats used below: 1.0 = 3F800000, -1.0 = BF800000, 2.0 = 40000000, 0.5 = 3F000000.
const Case kCases[] = {
    {"gcontainer_and_head_object_of_size_84",
     Object(0)
         .GContainer(0, 0, 3, 0, 0, 3)
         .Head(0, 1, {-1, -1, -1, 1, 1, 1}, {0, 0, 0}, 2)
         .Encode(),
     "00000000 54000000"  // number, obj_size 84
     "15000000 18000000 00000000 00000000 03000000 00000000 00000000 03000000"  // GCONTAINER
     "01000000 2C000000 00 00 0100"                           // HEAD: -, type, sh_id
     "000080BF 000080BF 000080BF 0000803F 0000803F 0000803F"  // bbox
     "00000000 00000000 00000000 00000040"},                  // centre, radius
    {"vcontainer_icontainer_head_object_of_size_92",
     Object(7).VContainer(1, 2, 3).IContainer(4, 5, 6).Head(2, 0x0102).Encode(),
     "07000000 5C000000"
     "07000000 0C000000 01000000 02000000 03000000"
     "08000000 0C000000 04000000 05000000 06000000"
     "01000000 2C000000 00 02 0201"
     "00000000 00000000 00000000 00000000 00000000 00000000"
     "00000000 00000000 00000000 00000000"},
    {"obj_size_and_sub_chunk_size_overrides", Object(1).SwiCntr(5).LastSize(99).ObjSize(3).Encode(),
     "01000000 03000000 14000000 63000000 05000000"},
    {"swidata_declared_size_is_28_plus_extra",
     Object().SwiData(2, 6, 0x1234, {0xAA, 0xBB}).SubChunkBytes(),
     "06000000 1E000000 00000000 00000000 00000000 00000000"
     "02000000 06000000 3412 0000 AA BB"},
    {"swidata_declared_size_given", Object().SwiData(1, 0, 1, {}, 60).SubChunkBytes(),
     "06000000 3C000000 00000000 00000000 00000000 00000000 01000000 00000000 0100 0000"},
    {"children_l", Object().ChildrenL({7, 8, 9}).SubChunkBytes(),
     "0A000000 10000000 03000000 07000000 08000000 09000000"},
    {"fast_path_holds_sub_chunks",
     Object().FastPath(Object().SwiCntr(1).Raw(0x30, {0xEE})).SubChunkBytes(),
     "16000000 15000000 14000000 04000000 01000000 30000000 01000000 EE"},
    {"raw_sub_chunk_with_declared_size_and_raw_bytes",
     Object(2).Raw(300, {1, 2}, 7).RawBytes({0xFF}).Encode(),
     "02000000 0B000000 2C010000 07000000 01 02 FF"},
    {"compressed_vertex_block",
     VBlock(CompressedDecl())
         .Compressed({1, 0, 0}, {255, 128, 0, 0}, {0, 0, 0, 128}, {0, 0, 0, 0}, {512, 1024},
                     {16384, 32767})
         .Encode(),
     "0000 0000 02 00 00 00"  // FLOAT3 POSITION at 0
     "0000 0C00 04 00 03 00"  // D3DCOLOR NORMAL at 12
     "0000 1000 04 00 06 00"  // D3DCOLOR TANGENT at 16
     "0000 1400 04 00 07 00"  // D3DCOLOR BINORMAL at 20
     "0000 1800 06 00 05 00"  // SHORT2 TEXCOORD0 at 24
     "0000 1C00 06 00 05 01"  // SHORT2 TEXCOORD1 at 28
     "FF00 0000 11 00 00 00"  // end record
     "01000000"               // one vertex
     "0000803F 00000000 00000000 FF800000 00000080 00000000 0002 0004 0040 FF7F"},
    {"plain_vertex_block_counts_its_vertices",
     VBlock(PlainDecl()).Plain({1, 0, 0}, {0, 1, 0}, {0.5f, 1}).Plain({}, {}, {}).Encode(),
     "0000 0000 02 00 00 00 0000 0C00 02 00 03 00 0000 1800 01 00 05 00 FF00 0000 11 00 00 00"
     "02000000"
     "0000803F 00000000 00000000 00000000 0000803F 00000000 0000003F 0000803F"
     "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
    {"generic_elements_and_count_override",
     VBlock({{0, 0, d3d::kShort4, 1, d3d::kTexcoord, 0}})
         .I16x4(3072, -2048, 0, 1)
         .U8x4(1, 2, 3, 4)
         .Count(9)
         .Encode(),
     "0000 0000 07 01 05 00 FF00 0000 11 00 00 00 09000000 000C 00F8 0000 0100 01020304"},
    {"end_record_alone", VBlock().Count(5).Encode(), "FF00 0000 11 00 00 00 05000000"},
    {"index_block", IBlock({0, 1, 0x0302}).Encode(), "03000000 0000 0100 0203"},
    {"index_block_count_override", IBlock({4}).Count(7).Encode(), "07000000 0400"},
    {"swi_block", SwiBlock(6, 1).Record(0, 2, 0xBEEF).Encode(),
     "00000000 00000000 00000000 00000000 02000000 06000000 0100 0000 00000000 0200 EFBE"},
    {"swi_block_head_and_count", SwiBlock().Ignored({1, 2, 3, 4}).Count(0).Record(1, 1).Encode(),
     "01000000 02000000 03000000 04000000 00000000 01000000 0100 0000"},
    {"buffers_chunk_payloads_count_their_blocks", EncodeIndexBuffers({IBlock({1}), IBlock()}),
     "02000000 01000000 0100 00000000"},
    {"buffers_chunk_count_override", EncodeSwiBuffers({}, 3), "03000000"},
    {"shader_table_with_empty_entry_0", EncodeShaders({"s/t", "sh/tex,lmap"}),
     "03000000 00 732F74 00 73682F7465782C6C6D6170 00"},
    {"shader_table_count_override", EncodeShaders({"s/t"}, 1001), "E9030000 00 732F74 00"},
    {"light_record_of_108_bytes", EncodeLights({{-1, 3, {1, 2, 0.5f}, {0, -1, 0}}}, {0xAB}),
     "FFFFFFFF 03000000"
     "00000000 00000000 00000000 00000000 00000000 00000000"
     "00000000 00000000 00000000 00000000 00000000 00000000"
     "0000803F 00000040 0000003F"  // pos at 56
     "00000000 000080BF 00000000"  // rot at 68
     "00000000 00000000 00000000 00000000 00000000 00000000 00000000"
     "AB"},
    {"crown_records_of_18_bytes", EncodeCrowns({{{1, 0, 0}, 2, -2}, {{}, 0, 7}}),
     "0000803F 00000000 00000000 00000040 FEFF"
     "00000000 00000000 00000000 00000000 0700"},
    {"cform_header_of_36_bytes", EncodeCform({-1, -1, -1, 1, 1, 2}, 3, -1, 0x12345678),
     "78563412 03000000 FFFFFFFF 000080BF 000080BF 000080BF 0000803F 0000803F 00000040"},
    {"cform_header_cut_short", LevelBuilder().Cform({}, 1).CformLength(10).CformBytes(),
     "04000000 01000000 0000"},
    {"cform_header_with_extra_bytes", LevelBuilder().Cform({}).CformExtra({1, 2}).CformBytes(),
     "04000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 01 02"},
    {"cform_padded_to_a_length", LevelBuilder().CformRaw({1}).CformLength(3).CformBytes(),
     "01 00 00"},
    {"chunk_headers_with_compression_word_and_size_override",
     LevelBuilder()
         .Chunk(3, {0xAA})
         .LastCompress(chunk::kCompressed)
         .Version(14)
         .LastSize(9)
         .Chunk(0x00FF, {})
         .LastCompress(0x0001)
         .RawBytes({0x01, 0x00})
         .LevelBytes(),
     "0300 0080 01000000 AA"
     "0100 0000 09000000 0E000000"
     "FF00 0100 00000000"
     "01 00"},
    {"small_chunks_in_level",
     LevelBuilder()
         .Shaders({"s/t"})
         .Visuals({})
         .Lights({})
         .Crowns({{}})
         .LastType(0x0108)
         .LevelBytes(),
     "0200 0000 09000000 02000000 00 732F74 00"
     "0300 0000 00000000"
     "0600 0000 00000000"
     "0801 0000 12000000 00000000 00000000 00000000 00000000 0000"},
    {"buffers_of_version_14_keep_their_types",
     LevelBuilder()
         .Version(14)
         .GeomVertexBuffers({})
         .GeomIndexBuffers({})
         .GeomSwiBuffers({})
         .GeomBytes(),
     "0900 0000 04000000 00000000 0A00 0000 04000000 00000000 0B00 0000 04000000 00000000"},
    {"buffers_of_version_12_swap_9_and_10",
     LevelBuilder().Version(12).VertexBuffers({}).IndexBuffers({}).Chunk(9, {}).LevelBytes(),
     "0100 0000 04000000 0C000000"
     "0A00 0000 04000000 00000000 0900 0000 04000000 00000000 0900 0000 00000000"},
    {"version_raw_of_any_length",
     LevelBuilder().VersionRaw({0x0A, 0, 0, 0, 0x77}).VertexBuffers({}).LevelBytes(),
     "0100 0000 05000000 0A000000 77 0A00 0000 04000000 00000000"},
};

TEST(LevelBuilder, BytesAreLaidOutAsTheFormatSays) {
  for (const Case& c : kCases) {
    // The cases share one expectation, so the name is what tells them apart in a failure.
    SCOPED_TRACE(c.name);
    // The expected text is parsed and printed again, so spacing and letter case in the table
    // cannot cause a mismatch, and a failure shows two listings in the same form.
    EXPECT_EQ(ToHex(c.actual), ToHex(FromHex(c.expected)));
  }
}

TEST(LevelBuilder, ObjSizeCountsSubChunkHeadersAndPayloads) {
  // The container has 24 payload bytes and the head 44, and each comes with an 8-byte header of id
  // and size.
  Object o = Object().GContainer(0, 0, 3, 0, 0, 3).Head(0, 1);
  // (8 + 24) + (8 + 44) = 84.
  EXPECT_EQ(o.ComputedObjSize(), 84u);
  // The encoded object begins with its number and obj_size, 8 bytes that obj_size does not count.
  EXPECT_EQ(o.Encode().size(), 92u);
  // The head takes 52, and the list of children 8 + 4 + 3 * 4 = 24 for its header, its count and
  // three numbers.
  EXPECT_EQ(Object().Head(1, 0).ChildrenL({1, 2, 3}).ComputedObjSize(), 76u);
  EXPECT_EQ(Object().TreeDef2({}).ComputedObjSize(), 8u + 104u);
  // LastSize changes the size that is written, not the bytes that are held: the header says 1000,
  // but the object still counts 8 + 4 = 12.
  EXPECT_EQ(Object().SwiCntr(0).LastSize(1000).ComputedObjSize(), 12u);
}

// A vertex count that was not given is derived as the bytes held divided by the declaration's
// stride, rounded down.
TEST(LevelBuilder, VertexCountDefaultsToBytesOverStride) {
  // 101 bytes at a stride of 32 make 3 vertices; the 5 bytes left over are not counted.
  EXPECT_EQ(VBlock(PlainDecl()).Vertices(Bytes(32 * 3 + 5)).VertexCount(), 3u);
  // A FLOAT3 position and five elements of 4 bytes make a stride of 12 + 20 = 32, so 64 bytes are
  // two vertices.
  EXPECT_EQ(VBlock(CompressedDecl()).Vertices(Bytes(64)).VertexCount(), 2u);
  // Sixteen bytes would hold one position of four floats, yet the expected count is 0: no stride
  // is derived from this element type, so a test that uses it has to give Count itself.
  EXPECT_EQ(VBlock({El(d3d::kFloat4, d3d::kPosition)}).Vertices(Bytes(16)).VertexCount(), 0u);
  // A given Count wins even when no vertex bytes are held.
  EXPECT_EQ(VBlock(PlainDecl()).Count(7).VertexCount(), 7u);
  // Bytes added through F32 count like those given to Vertices: two floats fill one FLOAT2 of 8
  // bytes.
  EXPECT_EQ(VBlock({El(d3d::kFloat2, d3d::kPosition)}).F32({1, 2}).VertexCount(), 1u);
}

// The Last modifiers alter the chunk or sub-chunk added before them, so they throw when there is
// none. Where a modifier stands in a chain is therefore part of its meaning.
TEST(LevelBuilder, LastModifiersNeedAChunk) {
  EXPECT_THROW(LevelBuilder().LastSize(1), std::logic_error);
  // Raw bytes come without a header whose compression word could be changed, so they do not count
  // as a chunk.
  EXPECT_THROW(LevelBuilder().RawBytes({1}).LastCompress(0x8000), std::logic_error);
  EXPECT_THROW(Object().LastSize(1), std::logic_error);
  // The same rule holds inside an object, where raw bytes are not a sub-chunk and have no size
  // field.
  EXPECT_THROW(Object().RawBytes({1}).LastSize(1), std::logic_error);
}

// Which files appear depends on the builder methods that were called, not on how many bytes they
// added: GeomRawBytes without bytes and CformLength(0) still bring their files, and level is
// written even when nothing was set.
TEST(LevelBuilder, WritesOnlyTheFilesThatWereSet) {
  struct FileCase {
    const char* name;
    LevelBuilder level;
    // Compared as a whole, order included: level.cform stands before level.geom even in the case
    // that sets the geometry first.
    std::vector<std::string> files;
  };
  const FileCase cases[] = {
      {"nothing", LevelBuilder(), {"level"}},
      {"level_only", LevelBuilder().Version(12).Shaders({"a/b"}), {"level"}},
      {"geom", LevelBuilder().Version(14).GeomIndexBuffers({}), {"level", "level.geom"}},
      {"empty_geom", LevelBuilder().EmptyGeom(), {"level", "level.geom"}},
      {"geom_raw_bytes", LevelBuilder().GeomRawBytes({}), {"level", "level.geom"}},
      {"cform", LevelBuilder().Cform({}), {"level", "level.cform"}},
      {"cform_length", LevelBuilder().CformLength(0), {"level", "level.cform"}},
      {"all", LevelBuilder().GeomChunk(1, {}).CformRaw({}), {"level", "level.cform", "level.geom"}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps files written by an earlier one out of the listing.
    TempFolder dir;
    c.level.WriteTo(dir);
    EXPECT_EQ(ListFiles(dir), c.files);
    EXPECT_EQ(ReadFile(dir / "level"), c.level.LevelBytes());
    // The file is read back only when the builder says it has one; the listing above already
    // covers the cases where it must be absent.
    if (c.level.HasGeom()) {
      EXPECT_EQ(ReadFile(dir / "level.geom"), c.level.GeomBytes());
    }
    if (c.level.HasCform()) {
      EXPECT_EQ(ReadFile(dir / "level.cform"), c.level.CformBytes());
    }
  }
}

// Spreads one triangle over the three files and checks their lengths, so a chunk that lands in the
// wrong file shows as two wrong sizes.
TEST(LevelBuilder, WritesAWholeLevel) {
  // The visual's container names vertex block 0 from vertex 0 for 3 vertices, then index block 0
  // from index 0 for 3 indices, which is just what the two geometry buffers hold. A plain vertex
  // has 3 + 3 + 2 floats, 32 bytes, so the three take the 96 counted below.
  LevelBuilder level = LevelBuilder()
                           .Version(14)
                           .Shaders({"def/tex", "sh/brick,lmap_1"})
                           .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1)})
                           .GeomVertexBuffers({VBlock(PlainDecl())
                                                   .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
                                                   .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
                                                   .Plain({0, 0, 1}, {0, 1, 0}, {0, 1})})
                           .GeomIndexBuffers({IBlock({0, 1, 2})})
                           .Cform({0, 0, 0, 1, 1, 1}, 3, 1);
  TempFolder dir;
  // The 12-byte version chunk goes to level alone: the two buffer chunks use up the 144 + 22 bytes
  // expected of level.geom.
  level.WriteTo(dir);
  // version 12 + shaders 8+4+1+8+16 + visuals 8+92
  EXPECT_EQ(ReadFile(dir / "level").size(), 12u + 37u + 100u);
  // vertices 8+4+(3*8+8)+4+96, indices 8+4+4+6
  EXPECT_EQ(ReadFile(dir / "level.geom").size(), 144u + 22u);
  // Cform writes just its 36-byte header. The 3 and 1 passed to it are stored as header words, and
  // no data is added to match them.
  EXPECT_EQ(ReadFile(dir / "level.cform").size(), 36u);
  EXPECT_TRUE(FileExists(dir / "level.cform"));
}

}  // namespace
