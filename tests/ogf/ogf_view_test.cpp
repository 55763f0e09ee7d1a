/*
 * Checks ViewOgf, which describes a model file by pointers and spans into the caller's bytes,
 * together with the helpers that take vertices and indices out of those spans. The buffer must
 * outlive the view, so the tests keep it in a local ExactBytes. Describe turns a view into text,
 * and comparing two such texts shows whether runs on different thread counts found the same
 * children and the same problems in the same order. FirstBlockingProblem then separates non-finite
 * normals from the other problems.
 */
#include "ogf/ogf_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ogf/ogf_builder.h"
#include "support/exact_bytes.h"

namespace morvane {
namespace {

using ogftest::BuildOgf;
using ogftest::OgfBytes;
using ogftest::PutF32;
using ogftest::PutU16;
using ogftest::PutU32;
using ogftest::SmallModel;
using ogftest::TestOgf;

using test::ExactBytes;

// Problems are written in list order and spans by offset and element count, so a difference in
// either changes the text. The root header and the description's names are not part of it.
std::string Describe(const OgfView& v) {
  std::ostringstream s;
  s << v.has_header << v.has_description << v.has_children << "\n";
  for (const OgfProblem& p : v.problems) {
    s << p.offset << " " << static_cast<int>(p.kind) << " " << p.text << "\n";
  }
  for (const OgfChildView& c : v.children) {
    s << "child " << c.chunk_id << " " << c.texture << "/" << c.shader << " v"
      << c.present_vertices() << "@" << c.vertices_offset << " i" << c.present_indices() << "@"
      << c.indices_offset << " max" << c.max_index << " box";
    for (int k = 0; k < 3; ++k) s << " " << c.pos_min[k] << ":" << c.pos_max[k];
    s << (c.complete ? " complete\n" : " damaged\n");
  }
  return s.str();
}

// The end address itself is accepted, because an empty span at the very end of the file points
// there.
bool Inside(const void* p, const ExactBytes& bytes) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  return q >= bytes.data() && q <= bytes.data() + bytes.size();
}

TEST(OgfView, PointsIntoTheFileAndCopiesNothing) {
  ExactBytes bytes(BuildOgf(SmallModel()).bytes);
  OgfView v = ViewOgf(bytes.data(), bytes.size());
  ASSERT_TRUE(v.problems.empty()) << Describe(v);
  ASSERT_EQ(3u, v.children.size());
  EXPECT_TRUE(Inside(v.description.source_name.data(), bytes));
  for (const OgfChildView& c : v.children) {
    EXPECT_TRUE(Inside(c.texture.data(), bytes));
    EXPECT_TRUE(Inside(c.shader.data(), bytes));
    EXPECT_TRUE(Inside(c.vertices.rest(), bytes));
    EXPECT_TRUE(Inside(c.indices.rest(), bytes));
    // Two separate results have to agree: the offset stored for reports and the pointer the span
    // reads from.
    EXPECT_EQ(bytes.data() + c.vertices_offset, c.vertices.rest());
    EXPECT_EQ(bytes.data() + c.indices_offset, c.indices.rest());
    // The size_t factor makes the product a size_t before it is compared with the byte length.
    EXPECT_EQ(c.vertex_count * size_t{kOgfVertexSize}, c.vertices.size());
    EXPECT_EQ(c.index_count * size_t{kOgfIndexSize}, c.indices.size());
  }
}

TEST(OgfView, FindsTheBoxOfThePositionsAndTheLargestIndex) {
  TestOgf model = SmallModel();
  model.children[1].vertices[2].pos[0] = -7;
  // This NaN also causes a problem entry, so the test checks the number of children and not that
  // the problem list is empty.
  model.children[2].vertices[3].pos[1] = std::numeric_limits<float>::quiet_NaN();
  model.children.push_back(ogftest::Quad(3, "empty", "s", 0));
  model.children.back().vertices.clear();
  model.children.back().indices.clear();
  ExactBytes bytes(BuildOgf(model).bytes);
  OgfView v = ViewOgf(bytes.data(), bytes.size());
  ASSERT_EQ(4u, v.children.size());
  struct Want {
    float lo[3], hi[3];
    uint16_t max_index;
  };
  const Want want[] = {
      {{0, 0, 0}, {1, 1, 0}, 2},
      {{-7, 2, 0}, {1, 2, 1}, 3},
      {{0, 3, 0}, {1, 3, 1}, 3},  // the NaN is left out of the box
  };
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(want[k].lo[c], v.children[k].pos_min[c]);
      EXPECT_EQ(want[k].hi[c], v.children[k].pos_max[c]);
    }
    EXPECT_EQ(want[k].max_index, v.children[k].max_index);
  }
  // With no vertices the box stays inverted, minimum above maximum, so it cannot be mistaken for a
  // point at the origin. max_index has no such mark: 0 also stands for an empty index list.
  EXPECT_GT(v.children[3].pos_min[0], v.children[3].pos_max[0]);
  EXPECT_EQ(0u, v.children[3].max_index);
}

// The parallel scan must give the very view of the single walk, faults and their order included.
TEST(OgfView, TheSameViewOnAnyNumberOfThreads) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestOgf model;
  for (uint32_t id = 0; id < 200; ++id) {
    model.children.push_back(ogftest::Quad(id, std::string(1, char('a' + id % 7)), "s", float(id)));
  }
  // Child 150 then has 44 vertices, 40 of them with a NaN normal. That exceeds the cap of listed
  // problems and brings in the summary line.
  for (int k = 0; k < 40; ++k)
    model.children[150].vertices.push_back({{1, 2, 3}, {nan, 0, 0}, {0, 0}});
  OgfBytes b = BuildOgf(model);
  // The faults are spread over distant children so that different threads meet them: index 1 of
  // child 3, a position in 40, a texture coordinate in 41, the index count of 90, the vertex count
  // of 120 and the header box of 199.
  PutU16(b.bytes, b.child[3].first_index + 2, 9);
  PutF32(b.bytes, b.child[40].first_vertex + 4, nan);
  PutF32(b.bytes, b.child[41].first_vertex + 32 + 28, nan);
  PutU32(b.bytes, b.child[90].indices + 8, 5);
  PutU32(b.bytes, b.child[120].vertices + 12, 9);
  PutF32(b.bytes, b.child[199].header + 8 + 8, nan);
  // One cut falls inside vertex 1 of child 170, 40 bytes into the vertices. The other falls in the
  // size field of child 60's indices chunk, at byte 6 of its 8-byte head.
  std::vector<size_t> cuts = {b.bytes.size(), b.child[170].first_vertex + 40,
                              b.child[60].indices + 6};
  for (size_t len : cuts) {
    SCOPED_TRACE(len);
    ExactBytes bytes(b.bytes, len);
    std::string one = Describe(ViewOgf(bytes.data(), bytes.size(), 1));
    // Makes sure the input really reaches the cap, as the comparison alone would pass without it.
    if (len == b.bytes.size()) {
      EXPECT_NE(std::string::npos, one.find("more non-finite normal problems not listed")) << one;
    }
    for (unsigned threads : {2u, 3u, 16u}) {
      EXPECT_EQ(one, Describe(ViewOgf(bytes.data(), bytes.size(), threads))) << threads;
    }
  }
}

TEST(OgfView, EveryPrefixGivesTheSameViewOnSeveralThreads) {
  std::vector<uint8_t> whole = BuildOgf(SmallModel()).bytes;
  for (size_t len = 0; len < whole.size(); ++len) {
    SCOPED_TRACE(len);
    ExactBytes bytes(whole, len);
    OgfView one = ViewOgf(bytes.data(), bytes.size(), 1);
    EXPECT_EQ(Describe(one), Describe(ViewOgf(bytes.data(), bytes.size(), 4)));
    for (const OgfChildView& c : one.children) {
      // The pointer is checked only for a span that has bytes; a prefix may end before a child's
      // vertices begin.
      if (c.vertices.size() > 0) {
        EXPECT_TRUE(Inside(c.vertices.rest(), bytes));
      }
      EXPECT_LE(c.vertices_offset + c.vertices.size(), len);
      EXPECT_LE(c.indices_offset + c.indices.size(), len);
    }
  }
}

TEST(OgfView, TakesVerticesAndIndicesOnlyFromTheirSpan) {
  TestOgf model = SmallModel();
  ExactBytes bytes(BuildOgf(model).bytes);
  OgfView v = ViewOgf(bytes.data(), bytes.size());
  const OgfChildView& c = v.children[1];
  // Taking moves the cursor, so this works on a copy and leaves c.vertices at its start for the
  // VertexAt calls below.
  Cursor span = c.vertices;
  OgfVertex got[8];
  // Eight are asked for and four exist: the result is the number taken. A second call on the
  // drained span gives 0.
  EXPECT_EQ(4u, TakeVertices(span, got, 8));
  EXPECT_EQ(0u, span.left());
  EXPECT_EQ(0u, TakeVertices(span, got, 8));
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(0, std::memcmp(&model.children[1].vertices[k], &got[k], sizeof(OgfVertex)));
    OgfVertex one = VertexAt(c.vertices, k);
    EXPECT_EQ(0, std::memcmp(&got[k], &one, sizeof(OgfVertex)));
  }
  // Index 4 is one past the last vertex and yields a zeroed vertex, without reading the bytes that
  // follow the span.
  OgfVertex past = VertexAt(c.vertices, 4);
  EXPECT_EQ(0.0f, past.pos[0]);
  uint16_t indices[16];
  Cursor ispan = c.indices;
  EXPECT_EQ(6u, TakeIndices(ispan, indices, 16));
  EXPECT_EQ(model.children[1].indices, std::vector<uint16_t>(indices, indices + 6));
}

// A NaN normal is listed as a problem but not counted by FirstBlockingProblem. Next to a bad index
// the count is 1 and the returned problem is the index one.
TEST(OgfView, OnlyNonFiniteNormalsAreNotBlocking) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(OgfBytes&)> plant;
    size_t blocking;
  };
  const Case cases[] = {
      {"sound", [](OgfBytes&) {}, 0},
      {"a NaN normal", [&](OgfBytes& b) { PutF32(b.bytes, b.child[0].first_vertex + 12, nan); }, 0},
      {"a NaN normal and a bad index",
       [&](OgfBytes& b) {
         PutF32(b.bytes, b.child[0].first_vertex + 12, nan);
         PutU16(b.bytes, b.child[2].first_index, 8);
       },
       1},
      {"a cut", [](OgfBytes& b) { b.bytes.erase(b.bytes.end() - 3, b.bytes.end()); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OgfBytes b = BuildOgf(SmallModel());
    c.plant(b);
    ExactBytes bytes(b.bytes);
    OgfView v = ViewOgf(bytes.data(), bytes.size());
    // Starts at a value no case expects, so the cases with nothing blocking prove that the call
    // writes 0.
    size_t count = 99;
    const OgfProblem* first = FirstBlockingProblem(v, count);
    EXPECT_EQ(c.blocking, count) << Describe(v);
    EXPECT_EQ(c.blocking > 0, first != nullptr);
    if (first) {
      EXPECT_NE(OgfProblemKind::kNonFiniteNormal, first->kind);
    }
  }
}

}  // namespace
}  // namespace morvane
