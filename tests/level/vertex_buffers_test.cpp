// The vertex-buffer chunk: declarations, decoding to the bit, the per-record copies, the tree
// transform, the working values carried between vertices and blocks, and damaged counts.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "model/level_model.h"
#include "support/allocation_probe.h"
#include "support/chunk_reader_test.h"
#include "support/model_records.h"
#include "vertex/vertex_decoder.h"

namespace {

using levelkit::Bytes;
using levelkit::Decl;
using levelkit::El;
using levelkit::Element;
using levelkit::EncodeVertexBuffers;
using levelkit::VBlock;
using morvane::LevVertex;
using morvane::ObjRecord;
using namespace levelkit::d3d;

using Bits = std::array<uint32_t, 10>;  // px py pz nx ny nz u v lu lv

// Values are compared as bit patterns because float equality hides differences: a NaN is unequal
// even to itself, and -0.0f equals 0.0f although their patterns are 0x80000000 and 0.
uint32_t F(float f) {
  return std::bit_cast<uint32_t>(f);
}
float FromBits(uint32_t b) {
  return std::bit_cast<float>(b);
}

Bits BitsOf(const LevVertex& v) {
  return {F(v.px), F(v.py), F(v.pz), F(v.nx), F(v.ny), F(v.nz), F(v.u), F(v.v), F(v.lu), F(v.lv)};
}
// A record without vertices and one with an empty array both come out as an empty list here. Tests
// that must tell the two apart look at verts directly.
std::vector<Bits> BitsOf(const ObjRecord& r) {
  std::vector<Bits> out;
  if (r.verts) {
    for (const LevVertex& v : *r.verts) out.push_back(BitsOf(v));
  }
  return out;
}

// A decoded normal component lies between -1 and 1, so the value 2 cannot come from normal bytes.
// The expectations use it in normal x as the sign that no element has set the normal.
constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000, kTwo = 0x40000000;
// kK1 is the float nearest to 1/255 and kK2 is twice that. A normal byte b maps to 2b/255 - 1, so
// the two middle bytes 127 and 128 give -K1 and +K1, and no byte gives exactly 0.
constexpr uint32_t kK1 = 0x3B808081, kMinusK1 = 0xBB808081, kK2 = 0x3C008081;

// A vertex with only its position set, as far as the declaration goes: normal x marks it.
Bits Pos(float x, float y, float z) {
  return {F(x), F(y), F(z), kTwo, 0, 0, 0, 0, 0, 0};
}
// The counterpart of Pos for a vertex that has only its first texture coordinate: the position and
// lightmap coordinate stay 0 and normal x keeps the marker 2.
Bits Uv(float u, float v) {
  return {0, 0, 0, kTwo, 0, 0, F(u), F(v), 0, 0};
}

// The fractions and the SHORT2 first texture coordinate, worked out from their definitions.
float Frac(uint8_t w) {
  // The product is exact in double, since 8 bits times 24 bits fit easily, so the cast to float is
  // the only rounding. Multiplying by the float K1 rather than dividing by 255 is what fixes the
  // last bit.
  return static_cast<float>(static_cast<double>(w) * double{FromBits(kK1)});
}
float Coord(int16_t x, float frac) {
  // The fraction is already rounded to float when it comes in, while the sum is formed in double
  // and the scale is a power of two, so the result is rounded just once more. For x = 512 and w =
  // 128 this is (512 + 128/255) / 1024, about 0.50049, or 0x3F002020.
  return static_cast<float>((static_cast<double>(x) + double{frac}) * 0x1p-10);
}

class VertexBuffers : public morvane::test::ChunkReaderTest {
 protected:
  // Fills in only the first range, the one by which a record is matched to a block. Tests that
  // need a second range, a transform or older vertices set them through the returned reference.
  ObjRecord& Rec(uint8_t type, uint32_t vb, uint32_t v_off, uint32_t v_cnt) {
    ObjRecord& r = morvane::test::AddRecord(m_);
    r.type = type;
    r.range[0].vb = vb;
    r.range[0].v_off = v_off;
    r.range[0].v_cnt = v_cnt;
    return r;
  }

  // Feeds the payload as chunk type 9 and returns the reader's lines.
  std::string Decode(const Bytes& payload) { return ReaderLines(9, payload); }
  // Goes through the encoder, so the payload holds whatever the blocks describe, including counts
  // that disagree with the vertex bytes that follow.
  std::string Decode(const std::vector<VBlock>& blocks) {
    return Decode(EncodeVertexBuffers(blocks));
  }

  // Vertices left packed point into the payload: decode them while it lives.
  void WhilePayloadLives() override {
    // This has to cover every record, because the tests read verts after Decode has returned, when
    // the payload that packed vertices point into is gone.
    for (uint32_t j = 0; j < m_.obj_count; ++j) morvane::test::UnpackVertices(m_.objects[j]);
  }
};

// Spells out the method byte so that a case can use a value other than 0. Stream and offset stay
// 0.
Element Raw(uint8_t type, uint8_t method, uint8_t usage, uint8_t index = 0) {
  return Element{0, 0, type, method, usage, index};
}

// One block of one vertex; the record takes that vertex.
struct DecodeCase {
  const char* name;
  // The payload of a case. The test that runs it sets the vertex count to 1 itself, so the byte
  // calls here need to supply the data of one vertex only.
  VBlock block;
  Bits expected;
  // The lines expected between the block's heading and the total, in the order the decoder prints
  // them; empty when the declaration is fully supported.
  const char* messages;
};

// Elements are decoded in declaration order into shared working values, so many cases put an
// element in front just to leave something behind. Normal bytes 255, 128, 0 come out as -1, 1/255,
// 1, since x takes the third byte. SHORT4 texture coordinates are divided by 2048 (3072 gives
// 1.5), a SHORT2 first set by 1024 after adding the fraction, and a SHORT2 second set by 32768
// (16384 gives 0.5). Cases that consume bytes without storing them end in a known element, which
// would read the wrong bytes if the size were off.
const DecodeCase kDecodeCases[] = {
    {"normal_bytes_are_taken_in_reverse_order",
     VBlock({El(kD3dColor, kNormal)}).U8x4(255, 128, 0, 77),
     {0, 0, 0, kMinusOne, kK1, kOne, 0, 0, 0, 0},
     ""},
    {"normal_bytes_127_and_128_give_minus_and_plus_k1",
     VBlock({El(kD3dColor, kNormal)}).U8x4(128, 127, 255, 0),
     {0, 0, 0, kOne, kMinusK1, kK1, 0, 0, 0, 0},
     ""},
    {"short2_texcoord_after_tangent_128_and_binormal_0",
     VBlock({El(kD3dColor, kTangent), El(kD3dColor, kBinormal), El(kShort2, kTexcoord)})
         .U8x4(0, 0, 0, 128)
         .U8x4(9, 9, 9, 0)
         .I16x2(512, 1024),
     {0, 0, 0, kTwo, 0, 0, 0x3F002020, kOne, 0, 0},
     ""},
    // The fractions are w times K1, which for 3 and 7 differs from w / 255 in the last bit.
    {"fractions_are_w_times_k1",
     VBlock({El(kD3dColor, kTangent), El(kD3dColor, kBinormal), El(kShort2, kTexcoord)})
         .U8x4(0, 0, 0, 3)
         .U8x4(0, 0, 0, 7)
         .I16x2(0, 0),
     {0, 0, 0, kTwo, 0, 0, 0x3740C0C2, 0x37E0E0E2, 0, 0},
     ""},
    // SHORT2 leaves w alone, so the tangent takes the fourth byte of the colour before it.
    {"short2_tangent_takes_w_from_the_element_before",
     VBlock({El(kD3dColor, kColor), El(kShort2, kTangent), El(kShort2, kTexcoord)})
         .U8x4(0, 0, 0, 128)
         .I16x2(1, 1)
         .I16x2(512, 1024),
     {0, 0, 0, kTwo, 0, 0, 0x3F002020, kOne, 0, 0},
     ""},
    {"short4_texcoord", VBlock({El(kShort4, kTexcoord)}).I16x4(3072, -2048, 5, 6), Uv(1.5f, -1.0f),
     ""},
    {"short2_second_set_is_the_lightmap_coordinate",
     VBlock({El(kShort2, kTexcoord, 1)}).I16x2(16384, 32767),
     {0, 0, 0, kTwo, 0, 0, 0, 0, 0x3F000000, 0x3F7FFE00},
     ""},
    {"short2_texcoord_at_chunk_start_has_no_fraction",
     VBlock({El(kShort2, kTexcoord)}).I16x2(512, -1024), Uv(0.5f, -1.0f), ""},
    {"float2_position_sets_z_to_0",
     VBlock({El(kFloat3, kColor), El(kFloat2, kPosition)}).F32({7, 8, 9, 1.5f, -2.25f}),
     Pos(1.5f, -2.25f, 0), ""},
    {"float3_position_is_a_bit_exact_copy",
     VBlock({El(kFloat3, kPosition)})
         .F32({FromBits(0x7FC12345), FromBits(0x00000001), FromBits(0x80000000)}),
     {0x7FC12345, 0x00000001, 0x80000000, kTwo, 0, 0, 0, 0, 0, 0},
     ""},
    {"float2_texcoord_is_a_bit_exact_copy",
     VBlock({El(kFloat2, kTexcoord)}).F32({0.1f, -0.0f}),
     {0, 0, 0, kTwo, 0, 0, 0x3DCCCCCD, 0x80000000, 0, 0},
     ""},
    {"d3dcolor_position", VBlock({El(kD3dColor, kPosition)}).U8x4(1, 2, 3, 4), Pos(1, 2, 3), ""},
    {"short2_position_keeps_z_of_the_element_before",
     VBlock({El(kFloat3, kColor), El(kShort2, kPosition)}).F32({5, 6, 7}).I16x2(-3, 4),
     Pos(-3, 4, 7), ""},
    {"color_usage_consumes_its_bytes_and_stores_nothing",
     VBlock({El(kD3dColor, kColor), El(kFloat2, kTexcoord)}).U8x4(1, 2, 3, 4).F32({0.5f, 0.25f}),
     Uv(0.5f, 0.25f), ""},
    {"first_set_of_another_type_and_third_set_store_nothing",
     VBlock({El(kFloat3, kTexcoord), El(kShort2, kTexcoord, 2), El(kFloat3, kPosition)})
         .F32({1, 2, 3})
         .I16x2(9, 9)
         .F32({4, 5, 6}),
     Pos(4, 5, 6), ""},
    {"fields_no_element_sets", VBlock({El(kFloat3, kPosition)}).F32({1, 2, 3}), Pos(1, 2, 3), ""},
    {"float2_second_set_consumes_8_bytes_and_stores_nothing",
     VBlock({El(kFloat2, kTexcoord, 1), El(kFloat3, kPosition)}).F32({0.25f, 0.75f, 1, 2, 3}),
     Pos(1, 2, 3), "should not get here, D3D9VE.Type: 1\n"},
    // FLOAT4 reads nothing: the position takes what the colour left, and the normal reads the
    // bytes that a FLOAT4 would have had.
    {"float4_consumes_nothing",
     VBlock({El(kFloat3, kColor), El(kFloat4, kPosition), El(kD3dColor, kNormal)})
         .F32({5, 6, 7})
         .U8x4(255, 128, 0, 0),
     {F(5), F(6), F(7), kMinusOne, kK1, kOne, 0, 0, 0, 0},
     "should not get here, D3D9VE.Type: 3\n"},
    {"method_other_than_0_is_decoded_as_0", VBlock({Raw(kFloat3, 2, kPosition)}).F32({1, 2, 3}),
     Pos(1, 2, 3), "should not get here, D3D9VE.Method: 2\n"},
    {"unknown_usages_consume_their_bytes",
     VBlock({El(kFloat3, kPSize), El(kD3dColor, kFog), El(kFloat3, kBlendWeight),
             El(kFloat3, kPosition)})
         .F32({9, 9, 9})
         .U8x4(1, 1, 1, 1)
         .F32({8, 8, 8, 4, 5, 6}),
     Pos(4, 5, 6),
     "should not get here, D3D9VE.Usage: 4\n"
     "should not get here, D3D9VE.Usage: 11\n"
     "should not get here, D3D9VE.Usage: 1\n"},
    {"messages_of_one_element_come_type_method_usage",
     VBlock({Raw(kFloat4, 1, kBlendIndices), El(kFloat3, kPosition)}).F32({1, 2, 3}), Pos(1, 2, 3),
     "should not get here, D3D9VE.Type: 3\n"
     "should not get here, D3D9VE.Method: 1\n"
     "should not get here, D3D9VE.Usage: 2\n"},
    {"float4_second_set_prints_its_type_twice",
     VBlock({El(kFloat3, kPosition), El(kFloat4, kTexcoord, 1)}).F32({1, 2, 3}), Pos(1, 2, 3),
     "should not get here, D3D9VE.Type: 3\n"
     "should not get here, D3D9VE.Type: 3\n"},
};

TEST_F(VertexBuffers, DecodesEveryTypeAndUsageToTheBit) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh model, because the check looks at object 0 and the record of an
    // earlier case would still be there.
    Reset();
    Convert();
    Rec(0, 0, 0, 1);
    // The table is const, so the count is set on a copy of the block. The messages are expected
    // after the heading and before the total, which ties them to the decoding of this one block.
    EXPECT_EQ(Decode({VBlock(c.block).Count(1)}), std::string("  numvblocks = 1\n    vBlock[0]\n") +
                                                      c.messages + "    tot_vert_blks: 1\n");
    EXPECT_EQ(BitsOf(m_.objects[0]), std::vector<Bits>{c.expected});
  }
}

// Messages come from decoding a vertex, not from parsing the declaration: block 0 has the same
// FLOAT4 element but a count of 0 and prints nothing, while block 1 prints one line for each of
// its 3 vertices. FLOAT4 takes no bytes, so the positions keep the 0 with which the chunk starts.
TEST_F(VertexBuffers, MessagesRepeatForEveryVertex) {
  Convert();
  Rec(0, 1, 0, 3);
  EXPECT_EQ(Decode({VBlock({El(kFloat4, kPosition)}).Count(0),
                    VBlock({El(kFloat4, kPosition)}).Count(3)}),
            "  numvblocks = 2\n"
            "    vBlock[0]\n"
            "    vBlock[1]\n"
            "should not get here, D3D9VE.Type: 3\n"
            "should not get here, D3D9VE.Type: 3\n"
            "should not get here, D3D9VE.Type: 3\n"
            "    tot_vert_blks: 3\n");
  EXPECT_EQ(BitsOf(m_.objects[0]), std::vector<Bits>(3, Pos(0, 0, 0)));
}

TEST_F(VertexBuffers, EmptyChunk) {
  EXPECT_EQ(Decode(EncodeVertexBuffers({})), "  numvblocks = 0\n    tot_vert_blks: 0\n");
}

// Block 0 claims 5 vertices that occupy no bytes, and its record takes the last two, 3 and 4.
// Block 1 has to begin right after block 0's count; its position 1, 2, 3 would come out wrong if
// any vertex bytes had been skipped.
TEST_F(VertexBuffers, DeclarationOfTheEndRecordAloneReadsNoVertexBytes) {
  Convert();
  Rec(0, 0, 3, 2);
  Rec(0, 1, 0, 1);
  EXPECT_EQ(Decode({VBlock(Decl{}).Count(5), VBlock({El(kFloat3, kPosition)}).F32({1, 2, 3})}),
            "  numvblocks = 2\n    vBlock[0]\n    vBlock[1]\n    tot_vert_blks: 6\n");
  EXPECT_EQ(BitsOf(m_.objects[0]), std::vector<Bits>(2, Pos(0, 0, 0)));
  EXPECT_EQ(BitsOf(m_.objects[1]), std::vector<Bits>{Pos(1, 2, 3)});
}

// Only the whole Stream field 0x00FF ends a declaration; the end record's other bytes are ignored.
TEST_F(VertexBuffers, EndRecordIsKnownByItsStreamAlone) {
  Convert();
  Rec(0, 0, 0, 1);
  // These streams share one byte each with patterns near the end mark: 0xFF00 is 0x00FF with its
  // bytes swapped, and 0x01FF has the same low byte. A test of one byte, or one in the wrong byte
  // order, would end the declaration too early.
  Element not_end_high{0xFF00, 0, kFloat3, 0, kPosition, 0};
  // Both elements give offset 0, yet this one's 0.5 and 0.25 lie after the 12 bytes of the
  // position. The order of the elements places the data, not the offset field.
  Element not_end_low{0x01FF, 0, kFloat2, 0, kTexcoord, 0};
  EXPECT_EQ(Decode({VBlock({not_end_high, not_end_low})
                        .EndRecord({0x00FF, 12, kFloat4, 7, kBlendWeight, 3})
                        .F32({1, 2, 3, 0.5f, 0.25f})}),
            "  numvblocks = 1\n    vBlock[0]\n    tot_vert_blks: 1\n");
  EXPECT_EQ(BitsOf(m_.objects[0]),
            (std::vector<Bits>{{F(1), F(2), F(3), kTwo, 0, 0, F(0.5f), F(0.25f), 0, 0}}));
}

// Past ten elements the warning comes before every further record, the end record included;
// the elements past the tenth are dropped and take no bytes.
TEST_F(VertexBuffers, DeclarationsOfTenAndMoreElements) {
  struct Case {
    const char* name;
    int extra;  // elements after the ten
    int warnings;
  };
  const Case cases[] = {{"ten", 0, 1}, {"eleven", 1, 2}, {"twelve", 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Convert();
    Rec(0, 0, 0, 1);
    Rec(0, 1, 0, 1);
    // Nine colours of 4 bytes and the position as the tenth element make 48 bytes per vertex. With
    // the position last among those kept, its value shows that the tenth element is still decoded.
    Decl decl(9, El(kD3dColor, kColor));
    decl.push_back(El(kFloat3, kPosition));
    // The extra normals get no bytes in the payload. If the decoder kept one, it would read into
    // block 1, and normal x would lose its marker 2.
    for (int i = 0; i < c.extra; ++i) decl.push_back(El(kFloat3, kNormal));
    VBlock ten = VBlock(decl).Count(1);
    for (int i = 0; i < 9; ++i) ten.U8x4(1, 2, 3, 4);
    ten.F32({1, 2, 3});
    std::string expected = "  numvblocks = 2\n    vBlock[0]\n";
    // One warning for each record read once ten elements are stored: the end record alone gives 1,
    // and two extra elements plus the end record give 3.
    for (int i = 0; i < c.warnings; ++i) expected += "!!!! max sz = 10 reached\n";
    expected += "    vBlock[1]\n    tot_vert_blks: 2\n";
    EXPECT_EQ(Decode({ten, VBlock({El(kFloat3, kPosition)}).F32({7, 8, 9})}), expected);
    EXPECT_EQ(BitsOf(m_.objects[0]), std::vector<Bits>{Pos(1, 2, 3)});
    EXPECT_EQ(BitsOf(m_.objects[1]), std::vector<Bits>{Pos(7, 8, 9)});
  }
}

TEST_F(VertexBuffers, TreeTransform) {
  struct Case {
    const char* name;
    uint8_t type;
    bool no_lods_fake;
    std::array<float, 16> xform;
    std::array<float, 3> pos;
    Bits expected;
  };
  // Matrices are stored row by row with the translation in elements 12 to 14, so this one takes
  // (1, 2, 3) to (11, 22, 33).
  const std::array<float, 16> moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  // Elements 3, 7 and 11 hold 1, 2 and 3, and each is added to one coordinate after the translated
  // sum: 11 + 1 = 12, 22 + 2 = 24, 33 + 3 = 36. The normal is expected unchanged, so this column
  // acts on positions only.
  const std::array<float, 16> fourth = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 10, 20, 30, 1};
  // A quarter turn about z that also shows whether rows and columns are mixed up: x' = -2 + 10 = 8
  // and y' = 1 + 20 = 21. The transposed reading would give 12 and 19 instead.
  const std::array<float, 16> turned = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  const std::array<float, 16> scaled = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1};
  const float a = 1 + 0x1p-12f;
  const float c12 = -(1 + 0x1p-11f);
  // Chosen so that the result is nothing but rounding: a * a is 1 + 2^-11 + 2^-24, and element 12
  // removes all of it except the last term.
  const std::array<float, 16> cancel = {a, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c12, 0, 0, 1};
  const std::array<float, 16> shear = {1, 0, 0, -1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Just over half the spacing of floats above 1, so 1 + small rounds up to 1 + 2^-23. Without
  // that intermediate rounding, taking 1 away again would leave 2^-24 + 2^-30 rather than 2^-23.
  const float small = 0x1p-24f + 0x1p-30f;
  const uint32_t u = F(0.25f), v = F(0.5f);
  const Case cases[] = {
      {"type_7_moves_by_elements_12_to_14",
       7,
       false,
       moved,
       {1, 2, 3},
       {F(11), F(22), F(33), kMinusOne, kK1, kOne, u, v, 0, 0}},
      {"type_11_moves_too",
       11,
       false,
       moved,
       {1, 2, 3},
       {F(11), F(22), F(33), kMinusOne, kK1, kOne, u, v, 0, 0}},
      {"elements_3_7_11_add_after_the_sums",
       7,
       false,
       fourth,
       {1, 2, 3},
       {F(12), F(24), F(36), kMinusOne, kK1, kOne, u, v, 0, 0}},
      {"no_lods_fake_leaves_trees_alone",
       7,
       true,
       moved,
       {1, 2, 3},
       {F(1), F(2), F(3), kMinusOne, kK1, kOne, u, v, 0, 0}},
      {"type_0_is_not_transformed",
       0,
       false,
       moved,
       {1, 2, 3},
       {F(1), F(2), F(3), kMinusOne, kK1, kOne, u, v, 0, 0}},
      {"type_2_is_not_transformed",
       2,
       false,
       moved,
       {1, 2, 3},
       {F(1), F(2), F(3), kMinusOne, kK1, kOne, u, v, 0, 0}},
      // Row vector times matrix: x' = x m0 + y m4 + z m8 + m12.
      {"normals_are_rotated_but_not_moved",
       7,
       false,
       turned,
       {1, 2, 3},
       {F(8), F(21), F(33), kMinusK1, kMinusOne, kOne, u, v, 0, 0}},
      {"normals_are_not_renormalised",
       11,
       false,
       scaled,
       {1, 2, 3},
       {F(12), F(4), F(6), 0xC0000000, kK2, kTwo, u, v, 0, 0}},
      // In single precision a*a rounds to 1 + 2^-11 and the sum to 0; in double it is 2^-24.
      {"sums_are_formed_in_double",
       7,
       false,
       cancel,
       {a, 0, 0},
       {0x33800000, 0, 0, 0xBF800800, kK1, kOne, u, v, 0, 0}},
      // x1 = 1 + 2^-24 + 2^-30 is stored as 1 + 2^-23 before element 3 (-1) is added.
      {"first_sum_is_rounded_before_the_fourth_column",
       7,
       false,
       shear,
       {1, small, 0},
       {0x34000000, F(small), 0, 0xBF7EFEFF, kK1, kOne, u, v, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Convert(c.no_lods_fake);
    ObjRecord& r = Rec(c.type, 0, 0, 1);
    for (int i = 0; i < 16; ++i) r.xform[i] = c.xform[i];
    // The normal bytes decode to (-1, 1/255, 1), three different values, so an exchange of axes or
    // signs shows up. The texture coordinate is there to show that the transform leaves it alone.
    Decode({VBlock({El(kFloat3, kPosition), El(kD3dColor, kNormal), El(kFloat2, kTexcoord)})
                .F32({c.pos[0], c.pos[1], c.pos[2]})
                .U8x4(255, 128, 0, 0)
                .F32({0.25f, 0.5f})});
    EXPECT_EQ(BitsOf(m_.objects[0]), std::vector<Bits>{c.expected});
  }
}

// Each record gets its own array, in both decoding paths: a tree moved in place leaves the
// other copies of the same vertices as they were.
TEST_F(VertexBuffers, OverlappingRangesGetSeparateCopies) {
  struct Case {
    const char* name;
    VBlock block;
  };
  const Case cases[] = {
      {"float3_positions", VBlock({El(kFloat3, kPosition)}).F32({0, 0, 0, 1, 1, 0, 2, 2, 0})},
      {"short2_positions_take_z_from_before",
       VBlock({El(kShort2, kPosition)}).I16x2(0, 0).I16x2(1, 1).I16x2(2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Convert();
    Rec(0, 0, 0, 3);
    // The tree's record stands between two others that share its vertices 1 and 2, so a move that
    // leaked would be seen both in a copy made before it and in one made after it.
    ObjRecord& tree = Rec(7, 0, 1, 2);
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    std::memcpy(tree.xform, moved, sizeof moved);
    Rec(2, 0, 1, 2);
    Decode({c.block});
    EXPECT_EQ(BitsOf(m_.objects[0]), (std::vector<Bits>{Pos(0, 0, 0), Pos(1, 1, 0), Pos(2, 2, 0)}));
    EXPECT_EQ(BitsOf(m_.objects[1]), (std::vector<Bits>{Pos(11, 21, 30), Pos(12, 22, 30)}));
    EXPECT_EQ(BitsOf(m_.objects[2]), (std::vector<Bits>{Pos(1, 1, 0), Pos(2, 2, 0)}));
  }
}

TEST_F(VertexBuffers, RecordsAreMatchedByTheirFirstRange) {
  Convert();
  // Stands for vertices left by an earlier chunk. Record 1 must lose them, because its block is
  // found but its range does not fit; record 2 must keep them, because no block in the chunk
  // matches it.
  const std::vector<LevVertex> earlier(1, LevVertex{9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  Rec(0, 0, 1, 2);                      // 0: vertices 1 and 2 of block 0
  Rec(0, 0, 2, 2).verts = earlier;      // 1: runs past block 0
  Rec(0, 5, 0, 1).verts = earlier;      // 2: no such block
  // Offset 3 with count 0 ends exactly at the block's 3 vertices and so still fits. The result is
  // an array that exists but is empty, unlike the missing array of a range that does not fit.
  Rec(0, 0, 3, 0);                      // 3: an empty copy at the end
  Rec(0, 1, 0, 1);                      // 4: block 1
  ObjRecord& second = Rec(0, 9, 0, 1);  // 5: only its second range names block 0
  second.range[1].vb = 0;
  second.range[1].v_cnt = 1;
  // In 32 bits, 0xFFFFFFFF + 2 would wrap to 1 and seem to lie inside the block. The expected
  // message gives the end as 4294967297, so the sum has to be formed in a wider type.
  Rec(0, 0, 0xFFFFFFFF, 2);  // 6: past the end, without wrapping around
  const std::vector<VBlock> blocks = {
      VBlock({El(kFloat3, kPosition)}).F32({0, 0, 0, 1, 1, 1, 2, 2, 2}),
      VBlock({El(kFloat3, kPosition)}).F32({5, 5, 5})};
  EXPECT_EQ(Decode(blocks),
            "  numvblocks = 2\n"
            "    vBlock[0]\n"
            "!!! obj[1]: vertices 2..4 run past vBlock[0] of 3, no copy\n"
            "!!! obj[6]: vertices 4294967295..4294967297 run past vBlock[0] of 3, no copy\n"
            "    vBlock[1]\n"
            "    tot_vert_blks: 4\n");
  EXPECT_EQ(BitsOf(m_.objects[0]), (std::vector<Bits>{Pos(1, 1, 1), Pos(2, 2, 2)}));
  EXPECT_FALSE(m_.objects[1].verts);
  ASSERT_TRUE(m_.objects[2].verts);
  EXPECT_EQ(m_.objects[2].verts->size(), 1u);
  EXPECT_EQ(m_.objects[2].verts->front().px, 9);
  ASSERT_TRUE(m_.objects[3].verts);
  EXPECT_TRUE(m_.objects[3].verts->empty());
  EXPECT_EQ(BitsOf(m_.objects[4]), std::vector<Bits>{Pos(5, 5, 5)});
  EXPECT_FALSE(m_.objects[5].verts);
  EXPECT_FALSE(m_.objects[6].verts);

  // A later chunk gives the matching records new arrays.
  Decode({VBlock({El(kFloat3, kPosition)}).F32({3, 3, 3, 4, 4, 4, 6, 6, 6})});
  EXPECT_EQ(BitsOf(m_.objects[0]), (std::vector<Bits>{Pos(4, 4, 4), Pos(6, 6, 6)}));
  EXPECT_EQ(BitsOf(m_.objects[4]), std::vector<Bits>{Pos(5, 5, 5)});
}

// Tangent and binormal fractions carry from vertex to vertex and block to block; a SHORT2
// texture coordinate declared before them takes the previous vertex's. Blocks without records
// must still carry the values on.
TEST_F(VertexBuffers, FractionsCarryAcrossVerticesAndBlocks) {
  Convert();
  const Decl tb_pos = {El(kD3dColor, kTangent), El(kD3dColor, kBinormal), El(kFloat3, kPosition)};
  const Decl uv_first = {El(kShort2, kTexcoord), El(kD3dColor, kTangent), El(kD3dColor, kBinormal)};
  const Decl uv_last = {El(kD3dColor, kTangent), El(kD3dColor, kBinormal), El(kShort2, kTexcoord)};
  const Decl tb = {El(kD3dColor, kTangent), El(kD3dColor, kBinormal)};
  const Decl uv = {El(kShort2, kTexcoord)};
  // Only the fourth byte of each colour matters to the fractions. The first three are filled with
  // other numbers so that taking the wrong byte would change the result.
  auto tangent = [](VBlock& b, uint8_t t, uint8_t n) { b.U8x4(1, 2, 3, t).U8x4(4, 5, 6, n); };

  // If this block were skipped for want of a record, the first vertex of b1 would find the
  // starting fractions of 0 instead of 20/255 and 40/255.
  VBlock b0(tb_pos);  // no record
  tangent(b0, 10, 30);
  b0.F32({1, 1, 1});
  tangent(b0, 20, 40);
  b0.F32({2, 2, 2});
  VBlock b1(uv_first);
  for (int16_t k = 0; k < 4; ++k) {
    b1.I16x2(static_cast<int16_t>(100 + k), static_cast<int16_t>(200 + k));
    tangent(b1, static_cast<uint8_t>(50 + k), static_cast<uint8_t>(60 + k));
  }
  VBlock b2(uv_last);
  for (int16_t k = 0; k < 3; ++k) {
    tangent(b2, static_cast<uint8_t>(70 + k), static_cast<uint8_t>(80 + k));
    b2.I16x2(static_cast<int16_t>(300 + k), static_cast<int16_t>(400 + k));
  }
  // Together with b4 this puts two blocks without records in a row before b5. If they were
  // skipped, b5 would take the fractions 72 and 82 from the end of b2 instead of 101 and 111.
  VBlock b3(tb);  // no record
  tangent(b3, 90, 95);
  tangent(b3, 91, 96);
  VBlock b4(uv_first);  // no record
  b4.I16x2(1, 1);
  tangent(b4, 100, 110);
  b4.I16x2(2, 2);
  tangent(b4, 101, 111);
  VBlock b5(uv);
  b5.I16x2(500, 600).I16x2(501, 601);

  Rec(0, 1, 0, 1);
  // Starting at vertex 2 makes the decoder supply the fractions of vertex 1, which lies outside
  // the record's range: T is 51/255 and B is 61/255.
  Rec(0, 1, 2, 2);  // starts mid-block
  Rec(0, 2, 1, 2);
  Rec(0, 5, 0, 2);
  Decode({b0, b1, b2, b3, b4, b5});

  // u from x and T, v from y and B, each pair given as (x, tangent w, y, binormal w).
  auto expect = [](int16_t x, uint8_t t, int16_t y, uint8_t n) {
    return Uv(Coord(x, Frac(t)), Coord(y, Frac(n)));
  };
  EXPECT_EQ(BitsOf(m_.objects[0]), (std::vector<Bits>{expect(100, 20, 200, 40)}));
  EXPECT_EQ(BitsOf(m_.objects[1]),
            (std::vector<Bits>{expect(102, 51, 202, 61), expect(103, 52, 203, 62)}));
  EXPECT_EQ(BitsOf(m_.objects[2]),
            (std::vector<Bits>{expect(301, 71, 401, 81), expect(302, 72, 402, 82)}));
  // b5 sets no tangent or binormal, so both of its vertices use the last pair of b4, 101 and 111.
  EXPECT_EQ(BitsOf(m_.objects[3]),
            (std::vector<Bits>{expect(500, 101, 600, 111), expect(501, 101, 601, 111)}));
  // One value by hand: (100 + 20/255) / 1024 = 0.097732843
  EXPECT_EQ(F(m_.objects[0].verts->front().u), 0x3DC82828u);
}

// Components that an element does not set keep their values from the vertex and the block
// before, within one chunk; each chunk starts from 0.
TEST_F(VertexBuffers, ComponentsCarryWithinAChunkOnly) {
  Convert();
  Rec(0, 1, 0, 2);
  Decode({VBlock({El(kFloat3, kPosition)}).F32({1, 2, 5, 3, 4, 6}),
          VBlock({El(kShort2, kPosition)}).I16x2(7, 8).I16x2(9, 10)});
  // SHORT2 sets x and y only, so z is 6 in both vertices, from the last vertex of the block
  // before.
  EXPECT_EQ(BitsOf(m_.objects[0]), (std::vector<Bits>{Pos(7, 8, 6), Pos(9, 10, 6)}));

  Reset();
  Convert();
  Rec(0, 0, 0, 1);
  // Leaves a fraction of 255/255 and z = 3 behind. If either reached the next chunk, u would be
  // 513/1024 instead of 0.5, or z would be 3 instead of 0.
  Decode({VBlock({El(kD3dColor, kTangent), El(kFloat3, kPosition)})
              .U8x4(0, 0, 0, 255)
              .F32({1, 2, 3})});
  // Added between the two chunks, so this record can hold vertices of the second chunk only.
  Rec(0, 0, 0, 1);
  Decode({VBlock({El(kShort2, kPosition), El(kShort2, kTexcoord)}).I16x2(1, 1).I16x2(512, 512)});
  EXPECT_EQ(BitsOf(m_.objects[1]),
            (std::vector<Bits>{{F(1), F(1), 0, kTwo, 0, 0, F(0.5f), F(0.5f), 0, 0}}));
}

TEST_F(VertexBuffers, DumpModePrintsTheSameTraceAndTouchesNoRecord) {
  const std::vector<VBlock> blocks = {
      VBlock({El(kFloat3, kPosition), El(kFloat4, kNormal)}).F32({1, 2, 3, 4, 5, 6}),
      VBlock({El(kFloat2, kTexcoord, 1)}).F32({1, 2}),
  };
  Convert();
  Rec(7, 0, 0, 2);
  std::string converted = Decode(blocks);
  EXPECT_EQ(converted,
            "  numvblocks = 2\n"
            "    vBlock[0]\n"
            "should not get here, D3D9VE.Type: 3\n"
            "should not get here, D3D9VE.Type: 3\n"
            "    vBlock[1]\n"
            "should not get here, D3D9VE.Type: 1\n"
            "    tot_vert_blks: 3\n");
  EXPECT_TRUE(m_.objects[0].verts);

  // After Reset without Convert the reader only dumps. The vertices still have to be decoded for
  // the trace, since the messages appear once per vertex.
  Reset();
  morvane::test::AddRecord(m_).range[0].v_cnt = 2;  // a record at hand, which a dump leaves be
  EXPECT_EQ(Decode(blocks), converted);
  EXPECT_FALSE(m_.objects[0].verts);
  // Vertices may also be held in packed form, so verts alone would not show that the record was
  // left untouched.
  EXPECT_FALSE(m_.objects[0].packed_verts);
}

TEST_F(VertexBuffers, CountsBeyondThePayload) {
  struct Case {
    const char* name;
    Bytes payload;
    const char* trace;
    bool copied;  // whether the record on block 0 got its vertices
  };
  const VBlock one = VBlock({El(kFloat3, kPosition)}).F32({1, 2, 3});
  Bytes cut_decl = EncodeVertexBuffers({VBlock({El(kFloat3, kPosition), El(kFloat3, kNormal)})});
  // The chunk starts with a 4-byte block count and each declaration record takes 8 bytes, so 12
  // more bytes end in the middle of the second element.
  cut_decl.resize(4 + 12);
  Bytes no_count = EncodeVertexBuffers({one});
  // Keeps the block count, the one element and the end record, 4 + 8 + 8 bytes, and so ends just
  // where the vertex count should begin.
  no_count.resize(4 + 16);
  // The total adds up the claimed counts in 32 bits, even for blocks that are dropped: 4294967295
  // prints as -1, and one more vertex brings it to 0. A count too large for vertices that take
  // bytes ends the reading, since the start of the next block is then unknown. With 0 bytes per
  // vertex the next block's position is known, so reading goes on. The 44 bytes left in the second
  // case are 12 of vertex data and 32 of the following block.
  const Case cases[] = {
      {"numvblocks_beyond_the_blocks", EncodeVertexBuffers({one}, 0xFFFFFFFF),
       "  numvblocks = -1\n"
       "    vBlock[0]\n"
       "!!! vertex buffers end after 1 of 4294967295 blocks\n"
       "    tot_vert_blks: 1\n",
       true},
      {"vertex_count_beyond_the_bytes", EncodeVertexBuffers({VBlock(one).Count(0xFFFFFFFF), one}),
       "  numvblocks = 2\n"
       "    vBlock[0]\n"
       "!!! vBlock[0]: 4294967295 vertices of 12 bytes do not fit in the 44 left\n"
       "    tot_vert_blks: -1\n",
       false},
      {"vertex_count_one_too_many", EncodeVertexBuffers({VBlock(one).Count(2)}),
       "  numvblocks = 1\n"
       "    vBlock[0]\n"
       "!!! vBlock[0]: 2 vertices of 12 bytes do not fit in the 12 left\n"
       "    tot_vert_blks: 2\n",
       false},
      {"empty_declaration_with_a_huge_count_is_dropped",
       EncodeVertexBuffers({VBlock(Decl{}).Count(0xFFFFFFFF), one}),
       "  numvblocks = 2\n"
       "    vBlock[0]\n"
       "!!! vBlock[0]: 4294967295 vertices of 0 bytes do not fit in the 32 left\n"
       "    vBlock[1]\n"
       "    tot_vert_blks: 0\n",
       false},
      {"empty_declaration_with_65536_vertices_is_kept",
       EncodeVertexBuffers({VBlock(Decl{}).Count(65536)}),
       "  numvblocks = 1\n    vBlock[0]\n    tot_vert_blks: 65536\n", true},
      {"declaration_cut_short", cut_decl,
       "  numvblocks = 1\n    vBlock[0]\n!!! vBlock[0] is cut short\n    tot_vert_blks: 0\n",
       false},
      {"vertex_count_missing", no_count,
       "  numvblocks = 1\n    vBlock[0]\n!!! vBlock[0] is cut short\n    tot_vert_blks: 0\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Convert();
    Rec(0, 0, 0, 1);
    Rec(0, 1, 0, 1);
    // Reset right before decoding, so that allocations made while building the cases and records
    // do not count.
    morvane::test::ResetLargestAllocation();
    EXPECT_EQ(Decode(c.payload), c.trace);
    // 65536 vertices of ten floats come to 2621440 bytes, below this limit of 4 MiB. Room for
    // 4294967295 of them would be about 160 GiB, so reserving by the claimed count before checking
    // it would fail here.
    EXPECT_LT(morvane::test::LargestAllocation(), 4u << 20);
    EXPECT_EQ(m_.objects[0].verts.has_value(), c.copied);
  }
}

// A dropped block of elements without bytes still leaves the working values as its vertices
// would have: here T comes from the w of the block before.
TEST_F(VertexBuffers, DroppedEmptyBlockStillCarriesTheWorkingValues) {
  Convert();
  Rec(0, 2, 0, 1);
  // The third block expects u = (512 + 128/255) / 1024, where 128 is the fourth byte of this
  // colour, handed on by the FLOAT4 tangent that reads nothing itself. The dropped block prints no
  // type message, and the total 1 + 4294967295 + 1 wraps to 1.
  EXPECT_EQ(Decode({VBlock({El(kD3dColor, kColor)}).U8x4(0, 0, 0, 128),
                    VBlock({El(kFloat4, kTangent)}).Count(0xFFFFFFFF),
                    VBlock({El(kShort2, kTexcoord)}).I16x2(512, 1024)}),
            "  numvblocks = 3\n"
            "    vBlock[0]\n"
            "    vBlock[1]\n"
            "!!! vBlock[1]: 4294967295 vertices of 0 bytes do not fit in the 24 left\n"
            "    vBlock[2]\n"
            "    tot_vert_blks: 1\n");
  EXPECT_EQ(BitsOf(m_.objects[0]),
            (std::vector<Bits>{{0, 0, 0, kTwo, 0, 0, 0x3F002020, kOne, 0, 0}}));
}

TEST_F(VertexBuffers, RecordsClaimingHugeRangesAllocateNothingBig) {
  Convert();
  Rec(0, 0, 0, 0xFFFFFFFF);
  // The end of this range, 0xFFFFFFF0 + 0x20, passes 2^32, so it cannot be held in 32 bits.
  Rec(0, 0, 0xFFFFFFF0, 0x20);
  Rec(0, 1, 0, 0xFFFFFFFF);
  morvane::test::ResetLargestAllocation();
  Decode({VBlock({El(kFloat3, kPosition)}).F32({1, 2, 3}),
          VBlock({El(kShort2, kTexcoord)}).I16x2(1, 1)});
  // The limit is 64 KiB, far below what any of the three claimed ranges of block-sized copies
  // would suggest except the second, so the range has to be checked against the block before
  // memory is taken for it.
  EXPECT_LT(morvane::test::LargestAllocation(), 1u << 16);
  for (int j = 0; j < 3; ++j) EXPECT_FALSE(m_.objects[j].verts);
}

}  // namespace
