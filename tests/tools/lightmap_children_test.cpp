// Which children are lightmap copies: only a child that repeats the one before it in all but its
// texture name, and never a copy of a copy.
#include "texture/lightmap_children.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ogf/ogf_builder.h"

namespace morvane {
namespace {

using ogftest::BuildOgf;
using ogftest::Quad;
using ogftest::TestChild;
using ogftest::TestOgf;

TEST(LightmapChildren, OnlyExactCopiesOfTheChildBefore) {
  struct Case {
    const char* name;
    std::function<void(TestChild&)> change;  // to the second child, a copy of the first
    bool lightmap;
  } cases[] = {
      {"copy_with_lightmap_name", [](TestChild&) {}, true},
      {"lifted_vertices_do_not_matter",
       [](TestChild& c) {
         for (OgfVertex& v : c.vertices) v.pos[1] += 0.01f;
       },
       true},
      {"same_texture", [](TestChild& c) { c.texture = "floor"; }, false},
      {"other_shader", [](TestChild& c) { c.shader = "other"; }, false},
      {"other_index", [](TestChild& c) { c.indices[5] = 1; }, false},
      {"fewer_indices", [](TestChild& c) { c.indices.resize(3); }, false},
      {"other_vertex_count", [](TestChild& c) { c.vertices.push_back(c.vertices[0]); }, false},
      {"other_box", [](TestChild& c) { c.header.bbox_max[0] = 2; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestOgf model;
    TestChild base = Quad(0, "floor", "s", 0);
    TestChild copy = base;
    copy.id = 1;
    copy.texture = "lmap_0001_1";
    c.change(copy);
    model.children = {base, copy};
    std::vector<uint8_t> bytes = BuildOgf(model).bytes;
    OgfView view = ViewOgf(bytes.data(), bytes.size());
    EXPECT_EQ((std::vector<bool>{false, c.lightmap}), FindLightmapChildren(view));
  }
}

TEST(LightmapChildren, ACopyOfACopyIsASurfaceAgain) {
  TestOgf model;
  for (uint32_t id = 0; id < 4; ++id) {
    TestChild c = Quad(id, "t" + std::to_string(id), "s", 0);
    model.children.push_back(c);
  }
  std::vector<uint8_t> bytes = BuildOgf(model).bytes;
  OgfView view = ViewOgf(bytes.data(), bytes.size());
  EXPECT_EQ((std::vector<bool>{false, true, false, true}), FindLightmapChildren(view));
}

}  // namespace
}  // namespace morvane
