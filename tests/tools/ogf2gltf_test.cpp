// ogf2gltf end to end: exported files read back with tinygltf and checked by the validator.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ogf/ogf_builder.h"
#include "tools/tool_runs.h"

namespace morvane {
namespace {

using ogftest::BuildOgf;
using ogftest::OgfBytes;
using ogftest::PutU16;
using ogftest::SmallModel;
using ogftest::TestChild;
using ogftest::TestOgf;
using test::FileExists;
using test::TempFolder;
using test::WriteFile;
using tooltest::Crashed;
using tooltest::ExpectValidGltf;
using tooltest::RunOgf2gltf;
using tooltest::RunResult;
using Vec3 = std::array<double, 3>;

tinygltf::Model Load(const std::filesystem::path& path) {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string err;
  std::string warn;
  bool ok = loader.LoadBinaryFromFile(&model, &err, &warn, path.string());
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ("", warn);
  return model;
}

// The elements of an accessor of floats, through its view's stride.
std::vector<Vec3> Read3(const tinygltf::Model& m, int accessor, int components = 3) {
  const tinygltf::Accessor& a = m.accessors.at(accessor);
  const tinygltf::BufferView& v = m.bufferViews.at(a.bufferView);
  const std::vector<unsigned char>& data = m.buffers.at(v.buffer).data;
  size_t stride = v.byteStride ? v.byteStride : 4 * components;
  std::vector<Vec3> out;
  for (size_t k = 0; k < a.count; ++k) {
    Vec3 e{0, 0, 0};
    for (int c = 0; c < components; ++c) {
      float f;
      size_t at = v.byteOffset + a.byteOffset + k * stride + 4 * c;
      EXPECT_LE(at + 4, data.size());
      if (at + 4 > data.size()) return out;
      std::memcpy(&f, &data[at], 4);
      e[c] = f;
    }
    out.push_back(e);
  }
  return out;
}

std::vector<uint16_t> ReadIndices(const tinygltf::Model& m, int accessor) {
  const tinygltf::Accessor& a = m.accessors.at(accessor);
  EXPECT_EQ(TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, a.componentType);
  const tinygltf::BufferView& v = m.bufferViews.at(a.bufferView);
  const std::vector<unsigned char>& data = m.buffers.at(v.buffer).data;
  std::vector<uint16_t> out;
  for (size_t k = 0; k < a.count; ++k) {
    size_t at = v.byteOffset + a.byteOffset + 2 * k;
    EXPECT_LE(at + 2, data.size());
    if (at + 2 > data.size()) break;
    out.push_back(static_cast<uint16_t>(data[at] | data[at + 1] << 8));
  }
  return out;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 Unit(const Vec3& v) {
  double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / len, v[1] / len, v[2] / len};
}

void ExpectNear(const Vec3& want, const Vec3& got, double tolerance = 1e-6) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(want[k], got[k], tolerance) << "component " << k;
}

std::vector<double> Numbers(const tinygltf::Value& v) {
  std::vector<double> out;
  for (size_t k = 0; k < v.ArrayLen(); ++k) out.push_back(v.Get(static_cast<int>(k)).GetNumberAsDouble());
  return out;
}

TEST(Ogf2gltf, ExportsOnePrimitivePerChildAndOneMaterialPerPair) {
  TestOgf model = SmallModel();
  model.header.bbox_min[2] = -5;  // the root box, not symmetric in z
  model.children.push_back(ogftest::Quad(7, "wall", "def_vertex", 4));
  TempFolder dir;
  WriteFile(dir / "small.ogf", BuildOgf(model).bytes);
  RunResult r = RunOgf2gltf(dir, {"small.ogf", "small.glb"});
  ASSERT_EQ(0, r.status) << r;
  EXPECT_EQ("writing 'small.glb' [primitives 4, materials 3, v 15, i 21] OK\n", r.out);

  tinygltf::Model m = Load(dir / "small.glb");
  EXPECT_EQ("2.0", m.asset.version);
  ASSERT_EQ(1u, m.meshes.size());
  ASSERT_EQ(1u, m.nodes.size());
  EXPECT_EQ(0, m.nodes[0].mesh);
  ASSERT_EQ(1u, m.scenes.size());
  EXPECT_EQ(std::vector<int>{0}, m.scenes[0].nodes);

  struct Material {
    std::string name, texture, shader;
  };
  const Material materials[] = {{"wall", "wall", "def_shaders\\wall"},
                                {"floor", "floor", "def_vertex"},
                                {"wall", "wall", "def_vertex"}};
  ASSERT_EQ(3u, m.materials.size());
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(materials[k].name, m.materials[k].name);
    EXPECT_EQ(materials[k].texture, m.materials[k].extras.Get("texture").Get<std::string>());
    EXPECT_EQ(materials[k].shader, m.materials[k].extras.Get("shader").Get<std::string>());
  }

  const std::vector<tinygltf::Primitive>& prims = m.meshes[0].primitives;
  ASSERT_EQ(model.children.size(), prims.size());
  const int material_of[] = {0, 1, 0, 2};
  for (size_t k = 0; k < prims.size(); ++k) {
    SCOPED_TRACE(k);
    const TestChild& child = model.children[k];
    const tinygltf::Primitive& p = prims[k];
    EXPECT_EQ(TINYGLTF_MODE_TRIANGLES, p.mode);
    EXPECT_EQ(material_of[k], p.material);
    EXPECT_EQ(static_cast<int>(child.id), p.extras.Get("child").GetNumberAsInt());
    ASSERT_EQ(1u, p.attributes.count("POSITION"));
    ASSERT_EQ(1u, p.attributes.count("NORMAL"));
    ASSERT_EQ(1u, p.attributes.count("TEXCOORD_0"));
    std::vector<Vec3> pos = Read3(m, p.attributes.at("POSITION"));
    std::vector<Vec3> uv = Read3(m, p.attributes.at("TEXCOORD_0"), 2);
    ASSERT_EQ(child.vertices.size(), pos.size());
    ASSERT_EQ(child.vertices.size(), uv.size());
    for (size_t v = 0; v < pos.size(); ++v) {
      const OgfVertex& src = child.vertices[v];
      ExpectNear({src.pos[0], src.pos[1], -src.pos[2]}, pos[v], 0);
      ExpectNear({src.uv[0], src.uv[1], 0}, uv[v], 0);
    }
    EXPECT_EQ(child.indices.size(), ReadIndices(m, p.indices).size());
  }

  const tinygltf::Value& bbox = m.nodes[0].extras.Get("bbox");
  EXPECT_EQ((std::vector<double>{-10, -20, -30}), Numbers(bbox.Get("min")));
  EXPECT_EQ((std::vector<double>{10, 20, 5}), Numbers(bbox.Get("max")));
  EXPECT_EQ(model.source_name, m.nodes[0].extras.Get("source").Get<std::string>());

  ExpectValidGltf(dir, {"small.glb"});
}

// A child whose front face is known: the triangle faces -z (towards a viewer at z = -5) and the
// quad faces up. In glTF both must face the same way, seen from the same place: the triangle
// towards +z (where that viewer now is), the quad still up.
TEST(Ogf2gltf, KeepsTheFacingOfEveryFaceAndGivesUnitNormals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Shape {
    const char* name;
    TestChild child;
    Vec3 facing;  // in glTF's frame
  };
  TestChild triangle = ogftest::Triangle(0, "t", "s");
  for (OgfVertex& v : triangle.vertices) v.pos[2] = 2;
  const Shape shapes[] = {
      {"triangle", triangle, {0, 0, 1}},
      {"quad", ogftest::Quad(0, "q", "s", 1), {0, 1, 0}},
  };
  struct Normals {
    const char* name;
    std::function<void(OgfVertex&)> set;  // none: as the shape has them
  };
  const Normals normals[] = {
      {"as stored", nullptr},
      {"marked for face normals", [](OgfVertex& v) { v.normal[0] = 2; }},
      {"not finite", [nan](OgfVertex& v) { v.normal[0] = v.normal[1] = v.normal[2] = nan; }},
      {"zero", [](OgfVertex& v) { v.normal[0] = v.normal[1] = v.normal[2] = 0; }},
      {"a little too long", [](OgfVertex& v) {
         for (float& c : v.normal) c *= 1.02f;
       }},
  };
  TempFolder dir;
  std::vector<std::string> files;
  for (const Shape& shape : shapes) {
    for (const Normals& n : normals) {
      SCOPED_TRACE(std::string(shape.name) + ", normals " + n.name);
      TestOgf model;
      model.children = {shape.child};
      if (n.set) {
        for (OgfVertex& v : model.children[0].vertices) n.set(v);
      }
      std::string name = std::string(shape.name) + "_" + std::to_string(files.size());
      WriteFile(dir / (name + ".ogf"), BuildOgf(model).bytes);
      RunResult r = RunOgf2gltf(dir, {name + ".ogf", name + ".glb"});
      ASSERT_EQ(0, r.status) << r;
      files.push_back(name + ".glb");

      tinygltf::Model m = Load(dir / (name + ".glb"));
      ASSERT_EQ(1u, m.meshes.size());
      const tinygltf::Primitive& p = m.meshes[0].primitives.at(0);
      std::vector<Vec3> pos = Read3(m, p.attributes.at("POSITION"));
      std::vector<Vec3> nor = Read3(m, p.attributes.at("NORMAL"));
      std::vector<uint16_t> idx = ReadIndices(m, p.indices);
      ASSERT_EQ(shape.child.indices.size(), idx.size());
      for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        // glTF's front faces wind counter-clockwise: the right-hand normal points out of them.
        const Vec3& a = pos.at(idx[t]);
        const Vec3& b = pos.at(idx[t + 1]);
        const Vec3& c = pos.at(idx[t + 2]);
        Vec3 face = Unit(Cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                               {c[0] - a[0], c[1] - a[1], c[2] - a[2]}));
        ExpectNear(shape.facing, face);
      }
      for (const Vec3& normal : nor) ExpectNear(shape.facing, normal);
    }
  }
  ExpectValidGltf(dir, files);
}

TEST(Ogf2gltf, ExportsWhatCanBeDrawnOfUnusualChildren) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(TestOgf&)> shape;
    size_t primitives;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no children", [](TestOgf& s) { s.children.clear(); }, 0, {"[primitives 0, materials 0"}},
      {"a child without indices", [](TestOgf& s) { s.children[1].indices.clear(); }, 2,
       {"!!! child 1 has no triangles and is left out\n"}},
      {"a child without vertices",
       [](TestOgf& s) {
         s.children[0].vertices.clear();
         s.children[0].indices.clear();
       },
       2, {"!!! child 0 has no triangles and is left out\n"}},
      {"an incomplete triangle", [](TestOgf& s) { s.children[2].indices.pop_back(); }, 3,
       {"!!! child 2: the last 2 indices make no triangle and are dropped\n"}},
      {"a degenerate triangle with the normals it gave",
       [nan](TestOgf& s) {
         TestChild& c = s.children[0];
         c.vertices[2].pos[0] = 0;
         c.vertices[2].pos[1] = 2;
         for (OgfVertex& v : c.vertices) v.normal[0] = v.normal[1] = v.normal[2] = nan;
       },
       3, {"normals recomputed from faces: 3\n"}},
  };
  TempFolder dir;
  std::vector<std::string> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestOgf model = SmallModel();
    c.shape(model);
    std::string name = "case" + std::to_string(files.size());
    WriteFile(dir / (name + ".ogf"), BuildOgf(model).bytes);
    RunResult r = RunOgf2gltf(dir, {name + ".ogf", name + ".glb"});
    ASSERT_EQ(0, r.status) << r;
    for (const std::string& line : c.lines) EXPECT_NE(std::string::npos, r.out.find(line)) << r;
    files.push_back(name + ".glb");
    tinygltf::Model m = Load(dir / (name + ".glb"));
    size_t prims = m.meshes.empty() ? 0 : m.meshes[0].primitives.size();
    EXPECT_EQ(c.primitives, prims);
    ASSERT_EQ(1u, m.nodes.size());
    EXPECT_TRUE(m.nodes[0].extras.Has("bbox"));
    for (size_t k = 0; k < prims; ++k) {
      for (const Vec3& n : Read3(m, m.meshes[0].primitives[k].attributes.at("NORMAL"))) {
        EXPECT_NEAR(1.0, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6);
      }
    }
  }
  ExpectValidGltf(dir, files);
}

TEST(Ogf2gltf, RefusesDamagedInputsWithAClearMessage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    std::vector<std::string> args;
    int status;
    std::string text;
  };
  auto damaged = [](std::function<void(OgfBytes&)> plant) {
    return [plant] {
      OgfBytes b = BuildOgf(SmallModel());
      plant(b);
      return b.bytes;
    };
  };
  OgfBytes layout = BuildOgf(SmallModel());
  TestOgf wide;
  TestChild big = ogftest::Triangle(0, "t", "s");
  big.vertices.resize(65536, big.vertices[0]);
  big.indices = {65535, 1, 2};
  wide.children = {big};
  const Case cases[] = {
      {"no arguments", [] { return std::vector<uint8_t>(); }, {}, 2,
       "usage: ogf2gltf FILE.ogf OUT.glb\n"},
      {"one argument", [] { return std::vector<uint8_t>(); }, {"in.ogf"}, 2, "usage: ogf2gltf"},
      {"missing input", [] { return std::vector<uint8_t>(); }, {"none.ogf", "out.glb"}, 2,
       "ERR: cannot read 'none.ogf'\n"},
      {"not a model", [] { return std::vector<uint8_t>{'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0}; },
       {"in.ogf", "out.glb"}, 2, "ERR: 'in.ogf' is not a readable model file\n"},
      {"index past the vertex count",
       damaged([&](OgfBytes& b) { PutU16(b.bytes, layout.child[1].first_index, 4); }),
       {"in.ogf", "out.glb"}, 1,
       "ERR: 'in.ogf' cannot be exported: 1 problem, the first at byte " +
           std::to_string(layout.child[1].first_index) +
           ": child 1: index 0 is 4, not below the vertex count 4\n"
           "ERR: 'ogfinfo --check in.ogf' lists every problem\n"},
      {"NaN position",
       damaged([&](OgfBytes& b) { ogftest::PutF32(b.bytes, layout.child[0].first_vertex, nan); }),
       {"in.ogf", "out.glb"}, 1, "child 0: vertex 0 has a non-finite position"},
      {"cut short",
       [&] {
         return std::vector<uint8_t>(layout.bytes.begin(), layout.bytes.begin() + 400);
       },
       {"in.ogf", "out.glb"}, 1, "cannot be exported: "},
      {"index 65535", [&] { return BuildOgf(wide).bytes; }, {"in.ogf", "out.glb"}, 1,
       "child 0 uses index 65535, which 16-bit glTF indices cannot hold"},
      {"destination in a missing folder", [&] { return layout.bytes; },
       {"in.ogf", "none/out.glb"}, 1, "ERR: cannot create 'none/out.glb'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteFile(dir / "in.ogf", c.bytes());
    RunResult r = RunOgf2gltf(dir, c.args);
    EXPECT_EQ(c.status, r.status) << r;
    EXPECT_FALSE(Crashed(r)) << r;
    EXPECT_NE(std::string::npos, r.out.find(c.text)) << r;
    EXPECT_FALSE(FileExists(dir / "out.glb"));
  }
}

}  // namespace
}  // namespace morvane
