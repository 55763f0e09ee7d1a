/*
 * Builds small model files in memory, damages chosen bytes, and checks what ReadOgf makes of them:
 * decoded fields, listed problems with their kind, text and offset, and the complete flag of the
 * children. BuildOgf returns the bytes together with the offsets of the chunks, and the fault
 * table uses those offsets both to place an edit and to say where the problem must be reported.
 * Inputs reach the reader through Read or ReadExact. Other tests cover unusual but sound shapes,
 * files that are no model, files cut at each length, and the cap on listed content problems.
 */
#include "ogf/ogf_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "ogf/ogf_builder.h"
#include "support/exact_bytes.h"
#include "support/model_walk.h"

namespace morvane {
namespace {

using ogftest::BuildOgf;
using ogftest::OgfBytes;
using ogftest::PutF32;
using ogftest::PutU16;
using ogftest::PutU32;
using ogftest::SmallModel;
using ogftest::TestOgf;

using test::Problems;

// Each input in a heap block of exactly its length, so a sanitizer sees any read past it.
OgfFile ReadExact(const std::vector<uint8_t>& bytes, size_t len) {
  // len may be smaller than the vector, which is how the prefix test cuts a file. The block is
  // local to this call, so the tests rely on the returned OgfFile holding its own names, vertices
  // and indices.
  test::ExactBytes exact(bytes, len);
  return ReadOgf(exact.data(), exact.size());
}

OgfFile Read(const std::vector<uint8_t>& bytes) {
  return ReadExact(bytes, bytes.size());
}

// Floats are compared for exact equality because the reader only carries their bytes over. The
// wanted header must hold finite values, since a NaN would not compare equal even to itself.
void ExpectHeader(const OgfVisualHeader& want, const OgfVisualHeader& got) {
  EXPECT_EQ(want.format_version, got.format_version);
  EXPECT_EQ(want.visual_type, got.visual_type);
  EXPECT_EQ(want.shader_id, got.shader_id);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(want.bbox_min[k], got.bbox_min[k]);
    EXPECT_EQ(want.bbox_max[k], got.bbox_max[k]);
    EXPECT_EQ(want.sphere_centre[k], got.sphere_centre[k]);
  }
  EXPECT_EQ(want.sphere_radius, got.sphere_radius);
}

TEST(OgfReader, ReadsEveryFieldOfASoundFile) {
  TestOgf model = SmallModel();
  // The two shader ids are nonzero and differ from each other, so a field left at zero or taken
  // from the wrong header shows up in ExpectHeader.
  model.header.shader_id = 7;
  model.children[1].header.shader_id = 3;
  OgfFile f = Read(BuildOgf(model).bytes);
  ASSERT_TRUE(f.problems.empty()) << Problems(f);
  EXPECT_TRUE(f.has_header);
  EXPECT_TRUE(f.has_description);
  EXPECT_TRUE(f.has_children);
  ExpectHeader(model.header, f.header);
  EXPECT_EQ(model.source_name, f.description.source_name);
  for (const OgfCreator& c : f.description.creators) {
    EXPECT_EQ(model.creator, c.name);
    EXPECT_EQ(0u, c.time);
  }
  // Fatal on a mismatch, because the loop below indexes f.children by the model's count.
  ASSERT_EQ(model.children.size(), f.children.size());
  for (size_t k = 0; k < model.children.size(); ++k) {
    SCOPED_TRACE(k);
    const ogftest::TestChild& want = model.children[k];
    const OgfChild& got = f.children[k];
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(want.id, got.chunk_id);
    ExpectHeader(want.header, got.header);
    EXPECT_EQ(want.texture, got.texture);
    EXPECT_EQ(want.shader, got.shader);
    EXPECT_EQ(kOgfVertexFormat, got.vertex_format);
    // vertex_count is the number the chunk declares and vertices.size() the number decoded. In a
    // sound file both equal the model's count; the damaged files further down pull them apart.
    ASSERT_EQ(want.vertices.size(), got.vertex_count);
    ASSERT_EQ(want.vertices.size(), got.vertices.size());
    for (size_t v = 0; v < want.vertices.size(); ++v) {
      // A byte comparison covers position, normal and texture coordinates at once and also tells
      // -0 from 0, which a float comparison would not.
      EXPECT_EQ(0, std::memcmp(&want.vertices[v], &got.vertices[v], sizeof(OgfVertex)));
    }
    EXPECT_EQ(want.indices.size(), got.index_count);
    EXPECT_EQ(want.indices, got.indices);
  }
}

TEST(OgfReader, AcceptsTheShapesAWriterMayProduce) {
  struct Case {
    const char* name;
    // Edits the model before it is built, so chunk sizes and counts agree with the change and the
    // reader must find no problem. The faults below edit the built bytes instead.
    std::function<void(TestOgf&)> shape;
    size_t children;
  };
  const Case cases[] = {
      {"no children", [](TestOgf& s) { s.children.clear(); }, 0},
      {"skipped child ids",
       [](TestOgf& s) {
         // Ids become 0, 5, 9: they have to increase from child to child but need not be
         // consecutive.
         s.children[1].id = 5;
         s.children[2].id = 9;
       },
       3},
      {"empty names", [](TestOgf& s) { s.children[0].texture = s.children[0].shader = ""; }, 3},
      {"child without geometry",
       [](TestOgf& s) {
         // The vertices and indices chunks are still written, holding only their fixed fields and
         // a count of zero. The child must still be listed, which is why three children are
         // expected.
         s.children[0].vertices.clear();
         s.children[0].indices.clear();
       },
       3},
      {"index count not a multiple of three", [](TestOgf& s) { s.children[1].indices.pop_back(); },
       3},
      {"another creator name", [](TestOgf& s) { s.creator = "\\\\HOME\\x"; }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestOgf model = SmallModel();
    c.shape(model);
    OgfFile f = Read(BuildOgf(model).bytes);
    EXPECT_TRUE(f.problems.empty()) << Problems(f);
    EXPECT_EQ(c.children, f.children.size());
    EXPECT_TRUE(f.has_children);
  }
}

// With no children the file is a header chunk of 8 + 44 bytes, a description chunk of 8 + 110 and
// a children chunk of only its 8-byte head: 52 + 118 + 8 = 178.
TEST(OgfReader, TheEmptyModelTakes178Bytes) {
  TestOgf model;
  OgfBytes b = BuildOgf(model);
  EXPECT_EQ(178u, b.bytes.size());
  OgfFile f = Read(b.bytes);
  EXPECT_TRUE(f.problems.empty()) << Problems(f);
  EXPECT_TRUE(f.children.empty());
}

// One edit of a sound file and the problem it must cause. Later problems that follow from the same
// edit are tolerated, since only the first one of the given kind is compared.
struct Fault {
  const char* name;
  // Changes only the bytes. The offsets stored in OgfBytes keep the values of the undamaged file,
  // even when bytes are inserted or erased.
  std::function<void(OgfBytes&)> plant;
  OgfProblemKind kind;
  const char* text;  // a part of the first problem of this kind
  // Called after plant, so an entry that uses b.bytes.size() sees the length of the damaged file.
  std::function<size_t(const OgfBytes&)> offset;
};

// A chunk starts with a 4-byte id and a 4-byte payload size, so the size is at +4 and the payload
// at +8. The table's "+ 8" terms step over this head.
size_t SizeField(size_t chunk) {
  return chunk + 4;
}

// Offsets inside a chunk count from its head: in a vertices chunk the format is at +8 and the
// count at +12, while an indices chunk has its count at +8. A wrong size or count is reported at
// the chunk's head, a wrong format value at the value itself.
const Fault kFaults[] = {
    {"root header too long", [](OgfBytes& b) { PutU32(b.bytes, SizeField(b.header), 48); },
     OgfProblemKind::kLayout, "root: header chunk has size 48, expected 44",
     [](const OgfBytes& b) { return b.header; }},
    {"root format version", [](OgfBytes& b) { b.bytes[b.header + 8] = 3; }, OgfProblemKind::kLayout,
     "root: format version 3, expected 4", [](const OgfBytes& b) { return b.header + 8; }},
    {"description one byte too long",
     [](OgfBytes& b) { PutU32(b.bytes, SizeField(b.description), 111); }, OgfProblemKind::kLayout,
     "description: chunk of size 111 has 1 bytes after the third creator",
     [](const OgfBytes& b) { return b.children; }},
    {"description one byte too short",
     [](OgfBytes& b) { PutU32(b.bytes, SizeField(b.description), 109); }, OgfProblemKind::kLayout,
     "description: chunk of size 109 ends inside the third creator",
     [](const OgfBytes& b) { return b.description; }},
    {"children chunk past the end",
     [](OgfBytes& b) {
       // The children chunk is the last one, so eight more bytes reach past the end of the file.
       // The expected text stops before the numbers, which depend on the size of the model.
       PutU32(b.bytes, SizeField(b.children), ogftest::GetU32(b.bytes, SizeField(b.children)) + 8);
     },
     OgfProblemKind::kLayout, "top level: chunk 9 declares",
     [](const OgfBytes& b) { return b.children; }},
    {"children chunk one byte short",
     [](OgfBytes& b) {
       // The children chunk now ends one byte before its last child does. The problem therefore
       // belongs to child 2 and is reported at that child's head, not at the parent chunk.
       PutU32(b.bytes, SizeField(b.children), ogftest::GetU32(b.bytes, SizeField(b.children)) - 1);
     },
     OgfProblemKind::kLayout, "children: chunk 2 declares",
     [](const OgfBytes& b) { return b.child[2].chunk; }},
    {"child chunk two bytes long",
     [](OgfBytes& b) {
       // Children lie back to back, so the two extra bytes claimed by child 0 are the first two of
       // child 1. That is why the expected offset is the head of child 1.
       PutU32(b.bytes, SizeField(b.child[0].chunk),
              ogftest::GetU32(b.bytes, SizeField(b.child[0].chunk)) + 2);
     },
     OgfProblemKind::kLayout, "child 0: 2 bytes after the indices chunk",
     [](const OgfBytes& b) { return b.child[1].chunk; }},
    {"child header size", [](OgfBytes& b) { PutU32(b.bytes, SizeField(b.child[1].header), 40); },
     OgfProblemKind::kLayout, "child 1: header chunk has size 40, expected 44",
     [](const OgfBytes& b) { return b.child[1].header; }},
    {"child format version", [](OgfBytes& b) { b.bytes[b.child[1].header + 8] = 5; },
     OgfProblemKind::kLayout, "child 1: format version 5, expected 4",
     [](const OgfBytes& b) { return b.child[1].header + 8; }},
    {"texture chunk size",
     [](OgfBytes& b) {
       // The names with their NULs take 22 bytes, so the declared size becomes 25 and must be
       // reported as not matching them.
       PutU32(b.bytes, SizeField(b.child[0].texture),
              ogftest::GetU32(b.bytes, SizeField(b.child[0].texture)) + 3);
     },
     OgfProblemKind::kLayout, "child 0: texture chunk has size 25 but its two names take 22 bytes",
     [](const OgfBytes& b) { return b.child[0].texture; }},
    {"shader name without its NUL",
     [](OgfBytes& b) {
       // The size drops from 22 to 21, which leaves the shader name's closing NUL outside the
       // chunk. The name must not be completed with a byte from beyond the chunk's end.
       PutU32(b.bytes, SizeField(b.child[0].texture),
              ogftest::GetU32(b.bytes, SizeField(b.child[0].texture)) - 1);
     },
     OgfProblemKind::kLayout, "child 0: texture chunk (size 21) ends inside the shader name",
     [](const OgfBytes& b) { return b.child[0].texture; }},
    {"chunk out of order", [](OgfBytes& b) { PutU32(b.bytes, b.child[2].texture, 3); },
     OgfProblemKind::kLayout, "child 2: chunk id 3 where the texture chunk (id 2) belongs",
     [](const OgfBytes& b) { return b.child[2].texture; }},
    {"vertex count", [](OgfBytes& b) { PutU32(b.bytes, b.child[0].vertices + 12, 4); },
     OgfProblemKind::kLayout, "child 0: vertices chunk has size 104 but 4 vertices take 136 bytes",
     [](const OgfBytes& b) { return b.child[0].vertices; }},
    {"huge vertex count",
     [](OgfBytes& b) { PutU32(b.bytes, b.child[0].vertices + 12, 0xffffffffu); },
     OgfProblemKind::kLayout, "vertices take 137438953448 bytes",
     [](const OgfBytes& b) { return b.child[0].vertices; }},
    {"vertex format", [](OgfBytes& b) { PutU32(b.bytes, b.child[1].vertices + 8, 0x152); },
     OgfProblemKind::kLayout, "child 1: vertex format 0x152, expected 0x112",
     [](const OgfBytes& b) { return b.child[1].vertices + 8; }},
    {"vertices chunk too small",
     [](OgfBytes& b) { PutU32(b.bytes, SizeField(b.child[1].vertices), 6); },
     OgfProblemKind::kLayout, "child 1: vertices chunk has size 6, too small",
     [](const OgfBytes& b) { return b.child[1].vertices; }},
    {"index count", [](OgfBytes& b) { PutU32(b.bytes, b.child[2].indices + 8, 7); },
     OgfProblemKind::kLayout, "child 2: indices chunk has size 16 but 7 indices take 18 bytes",
     [](const OgfBytes& b) { return b.child[2].indices; }},
    {"huge index count", [](OgfBytes& b) { PutU32(b.bytes, b.child[2].indices + 8, 0x80000000u); },
     OgfProblemKind::kLayout, "child 2: indices chunk has size 16 but 2147483648 indices take",
     [](const OgfBytes& b) { return b.child[2].indices; }},
    {"child ids repeat", [](OgfBytes& b) { PutU32(b.bytes, b.child[2].chunk, 1); },
     OgfProblemKind::kLayout, "children: child id 1 follows child id 1; ids must increase",
     [](const OgfBytes& b) { return b.child[2].chunk; }},
    {"stray bytes at the end",
     [](OgfBytes& b) {
       // Three bytes cannot hold an 8-byte chunk head, so they are reported as stray bytes and not
       // as a chunk.
       b.bytes.insert(b.bytes.end(), {1, 2, 3});
     },
     OgfProblemKind::kLayout, "top level: 3 stray bytes",
     [](const OgfBytes& b) { return b.bytes.size() - 3; }},
    {"a chunk after the children",
     [](OgfBytes& b) {
       // A complete head with id 18 and size 0. Its size fits, which leaves the repeated id as the
       // only thing to report.
       b.bytes.insert(b.bytes.end(), {18, 0, 0, 0, 0, 0, 0, 0});
     },
     OgfProblemKind::kLayout, "top level: a second chunk of id 18",
     [](const OgfBytes& b) { return b.bytes.size() - 8; }},
    {"an unknown chunk",
     [](OgfBytes& b) {
       // Again a well-formed empty chunk, this time with an id that does not occur at the top
       // level.
       b.bytes.insert(b.bytes.end(), {7, 0, 0, 0, 0, 0, 0, 0});
     },
     OgfProblemKind::kLayout, "top level: unknown chunk id 7",
     [](const OgfBytes& b) { return b.bytes.size() - 8; }},
    {"no description",
     [](OgfBytes& b) {
       // Erasing the description moves the children chunk up to where the description began, so
       // the misplaced chunk 9 is found at b.description.
       b.bytes.erase(b.bytes.begin() + b.description, b.bytes.begin() + b.children);
     },
     OgfProblemKind::kLayout, "top level: chunk 9 out of order",
     [](const OgfBytes& b) { return b.description; }},
    {"no children", [](OgfBytes& b) { b.bytes.resize(b.children); }, OgfProblemKind::kLayout,
     "top level: no children chunk (id 9)", [](const OgfBytes& b) { return b.bytes.size(); }},
    {"index at the vertex count",
     [](OgfBytes& b) { PutU16(b.bytes, b.child[0].first_index + 2, 3); }, OgfProblemKind::kIndex,
     "child 0: index 1 is 3, not below the vertex count 3",
     [](const OgfBytes& b) { return b.child[0].first_index + 2; }},
    {"index far past the vertex count",
     [](OgfBytes& b) { PutU16(b.bytes, b.child[1].first_index + 10, 65535); },
     OgfProblemKind::kIndex, "child 1: index 5 is 65535, not below the vertex count 4",
     [](const OgfBytes& b) { return b.child[1].first_index + 10; }},
    {"NaN position",
     [](OgfBytes& b) {
       // A vertex takes 32 bytes: position at 0, normal at 12, texture coordinates at 24. This
       // hits y of vertex 1, but the problem points to the start of the position, at 32 + 0.
       PutF32(b.bytes, b.child[1].first_vertex + 32 + 4, std::numeric_limits<float>::quiet_NaN());
     },
     OgfProblemKind::kNonFinite, "child 1: vertex 1 has a non-finite position",
     [](const OgfBytes& b) { return b.child[1].first_vertex + 32; }},
    {"infinite texture coordinate",
     [](OgfBytes& b) {
       // Byte 28 is the second texture coordinate of vertex 0; the report names the start of the
       // pair, at 24. Infinity counts as non-finite just as NaN does.
       PutF32(b.bytes, b.child[2].first_vertex + 28, -std::numeric_limits<float>::infinity());
     },
     OgfProblemKind::kNonFinite, "child 2: vertex 0 has a non-finite texture coordinate",
     [](const OgfBytes& b) { return b.child[2].first_vertex + 24; }},
    {"NaN normal",
     [](OgfBytes& b) {
       // Vertex 2 starts at 64 and its normal z is at 64 + 20, while the report points to the
       // normal's start at 64 + 12. Normals have a problem kind of their own, separate from
       // positions and texture coordinates.
       PutF32(b.bytes, b.child[0].first_vertex + 64 + 20, std::numeric_limits<float>::quiet_NaN());
     },
     OgfProblemKind::kNonFiniteNormal, "child 0: vertex 2 has a non-finite normal",
     [](const OgfBytes& b) { return b.child[0].first_vertex + 64 + 12; }},
    {"NaN in a child's bounding box",
     [](OgfBytes& b) {
       // After the 8-byte head come 4 bytes of version, type and shader id, then 12 bytes of box
       // minimum, which puts the box maximum at payload offset 16.
       PutF32(b.bytes, b.child[1].header + 8 + 16, std::numeric_limits<float>::quiet_NaN());
     },
     OgfProblemKind::kNonFinite, "child 1: the bounding box maximum is not finite",
     [](const OgfBytes& b) { return b.child[1].header + 8 + 16; }},
    {"NaN root sphere radius",
     [](OgfBytes& b) {
       // The radius is the last float of the 44-byte payload: 4 bytes of small fields and nine
       // floats before it give 4 + 36 = 40.
       PutF32(b.bytes, b.header + 8 + 40, std::numeric_limits<float>::quiet_NaN());
     },
     OgfProblemKind::kNonFinite, "root: the bounding sphere radius is not finite",
     [](const OgfBytes& b) { return b.header + 8 + 40; }},
};

// Each entry is planted into a freshly built file, so faults cannot add up from one entry to the
// next.
TEST(OgfReader, ReportsEveryPlantedFault) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    OgfBytes b = BuildOgf(SmallModel());
    fault.plant(b);
    OgfFile f = Read(b.bytes);
    // Even the entries that damage the root header, size 48 and version 3, must leave has_header
    // set. A size below 44 is different, as RejectsFilesThatAreNoModel shows.
    EXPECT_TRUE(f.has_header);
    const OgfProblem* found = nullptr;
    for (const OgfProblem& p : f.problems) {
      if (p.kind == fault.kind) {
        found = &p;
        break;
      }
    }
    ASSERT_NE(nullptr, found) << Problems(f);
    EXPECT_NE(std::string::npos, found->text.find(fault.text)) << Problems(f);
    EXPECT_EQ(fault.offset(b), found->offset) << Problems(f);
    for (const OgfChild& c : f.children) {
      // What is stored must fit in the file's own bytes, whatever the counts say. Without such a
      // bound the entry with 0xffffffff vertices would ask for about 137 GB.
      EXPECT_LE(c.vertices.size() * kOgfVertexSize + c.indices.size() * 2, b.bytes.size());
    }
    if (fault.kind != OgfProblemKind::kLayout) {
      // Damaged content is reported but does not disturb the layout.
      for (const OgfChild& c : f.children) EXPECT_TRUE(c.complete);
    }
  }
}

TEST(OgfReader, ALayoutFaultMarksOnlyItsChildIncomplete) {
  OgfBytes b = BuildOgf(SmallModel());
  // Child 1 holds four vertices and now declares five, so its vertices chunk no longer has the
  // size its count calls for.
  PutU32(b.bytes, b.child[1].vertices + 12, 5);
  OgfFile f = Read(b.bytes);
  ASSERT_EQ(3u, f.children.size());
  EXPECT_TRUE(f.children[0].complete);
  EXPECT_FALSE(f.children[1].complete);
  EXPECT_TRUE(f.children[2].complete);
  // The indices after the damaged count are still found through the chunk sizes.
  EXPECT_EQ(6u, f.children[1].indices.size());
  // Only the four vertices whose bytes lie in the chunk are decoded, not the five declared.
  EXPECT_EQ(4u, f.children[1].vertices.size());
}

TEST(OgfReader, RejectsFilesThatAreNoModel) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  std::vector<uint8_t> sound = BuildOgf(SmallModel()).bytes;
  std::vector<uint8_t> short_header = sound;
  // Offset 4 is the size field of the first chunk. A payload of 40 bytes is shorter than the 44 a
  // header needs, so no header is accepted.
  PutU32(short_header, 4, 40);
  std::vector<uint8_t> other_first = sound;
  PutU32(other_first, 0, 18);
  // Five bytes are too few for a chunk head, whereas the twelve of the text are enough: its first
  // four characters are read as an id and fail as such.
  const Case cases[] = {
      {"empty", {}, "the file is empty"},
      {"five bytes", {1, 0, 0, 0, 44}, "5 stray bytes"},
      {"text",
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
       "does not start with a header chunk"},
      {"another first chunk", other_first,
       "does not start with a header chunk (id 1) but with id 18"},
      {"header chunk too short", short_header, "root: header chunk has size 40, expected 44"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OgfFile f = Read(c.bytes);
    EXPECT_FALSE(f.has_header);
    // Fatal when the list is empty, because problems[0] is read next. The reason for the rejection
    // has to come first in the list.
    ASSERT_FALSE(f.problems.empty());
    EXPECT_NE(std::string::npos, f.problems[0].text.find(c.text)) << Problems(f);
  }
}

TEST(OgfReader, EveryPrefixOfASmallFileIsReportedAndBounded) {
  OgfBytes built = BuildOgf(SmallModel());
  const std::vector<uint8_t>& whole = built.bytes;
  // A child's end is its head's offset plus 8 plus its payload size. The child counts as complete
  // exactly from that prefix length on.
  std::vector<size_t> child_end;
  for (const ogftest::ChildOffsets& c : built.child) {
    child_end.push_back(c.chunk + 8 + ogftest::GetU32(whole, c.chunk + 4));
  }
  // Stops one short of the full length, since the whole file is sound and would have no problem to
  // report.
  for (size_t len = 0; len < whole.size(); ++len) {
    SCOPED_TRACE(len);
    OgfFile f = ReadExact(whole, len);
    EXPECT_FALSE(f.problems.empty());
    // The header chunk takes 8 + 44 = 52 bytes, so a prefix of 51 bytes has no header yet and one
    // of 52 does.
    EXPECT_EQ(len >= 52, f.has_header);
    EXPECT_LE(f.children.size(), 3u);
    size_t layout = 0;
    for (const OgfProblem& p : f.problems) {
      // An offset equal to len is allowed: it is how a chunk missing at the very end of the file
      // is located.
      EXPECT_LE(p.offset, len) << p.text;
      layout += p.kind == OgfProblemKind::kLayout;
    }
    // A cut never shows as damaged content, only as missing bytes.
    EXPECT_EQ(f.problems.size(), layout) << Problems(f);
    for (size_t k = 0; k < f.children.size(); ++k) {
      const OgfChild& c = f.children[k];
      // A cut may leave fewer elements than declared, never more. Both numbers are kept so that a
      // caller can tell how much is missing.
      EXPECT_LE(c.vertices.size(), c.vertex_count);
      EXPECT_LE(c.indices.size(), c.index_count);
      EXPECT_EQ(len >= child_end[k], c.complete) << k;
    }
  }
}

TEST(OgfReader, ListsOnlyTheFirstContentProblemsOfAChild) {
  TestOgf model;
  ogftest::TestChild c = ogftest::Triangle(0, "t", "s");
  // Positions and texture coordinates are finite and each of the 100 normals has a NaN, so
  // kNonFiniteNormal is the only vertex problem that can arise.
  c.vertices.assign(100, OgfVertex{{1, 2, 3}, {std::nanf(""), 0, 0}, {0, 0}});
  // Index 200 is past the 100 vertices, which makes all 50 indices wrong.
  c.indices.assign(50, 200);
  model.children = {c};
  OgfFile f = Read(BuildOgf(model).bytes);
  size_t counts[4] = {};
  // The kind's numeric value is the index here, so the array needs one slot for each kind.
  for (const OgfProblem& p : f.problems) ++counts[static_cast<size_t>(p.kind)];
  EXPECT_EQ(0u, counts[static_cast<size_t>(OgfProblemKind::kLayout)]);
  // The cap applies to each kind by itself, and one further entry sums up the rest. With 16
  // listed, 50 bad indices leave 34 and 100 bad normals leave 84, the numbers looked for below.
  EXPECT_EQ(kOgfProblemsPerChild + 1, counts[static_cast<size_t>(OgfProblemKind::kIndex)]);
  EXPECT_EQ(kOgfProblemsPerChild + 1,
            counts[static_cast<size_t>(OgfProblemKind::kNonFiniteNormal)]);
  std::string all = Problems(f);
  EXPECT_NE(std::string::npos, all.find("child 0: 34 more index problems not listed")) << all;
  EXPECT_NE(std::string::npos, all.find("child 0: 84 more non-finite normal problems not listed"))
      << all;
  // The cap limits only the messages; the vertices are all decoded.
  EXPECT_EQ(100u, f.children[0].vertices.size());
}

}  // namespace
}  // namespace morvane
