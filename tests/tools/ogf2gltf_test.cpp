// ogf2gltf end to end: exported files read back with nlohmann-json and checked by the validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ogf/ogf_builder.h"
#include "tools/glb_file.h"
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
using tooltest::Glb;
using tooltest::LoadGlb;
using tooltest::PrimitiveCount;
using tooltest::Primitives;
using tooltest::ReadFloats;
using tooltest::ReadIndices;
using tooltest::RunOgf2gltf;
using tooltest::RunResult;
using tooltest::Vec3;
using Json = nlohmann::json;

// The order of the arguments matters: Cross(b, a) points the opposite way. The facing checks below
// rely on that to tell a front face from a back face.
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A zero vector has no direction: its length of 0 makes the result NaN, which ExpectNear accepts
// at no tolerance, so a collapsed triangle fails the check that uses it.
Vec3 Unit(const Vec3& v) {
  double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / len, v[1] / len, v[2] / len};
}

// Compares one component at a time and goes on after a failure, so a wrong vector reports each bad
// axis. A tolerance of 0 asks for equal values but still takes -0 for 0, which matters where a z
// of 0 has been negated.
void ExpectNear(const Vec3& want, const Vec3& got, double tolerance = 1e-6) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(want[k], got[k], tolerance) << "component " << k;
}

// Throws if the value is not an array of numbers, which ends the test instead of comparing
// something else.
std::vector<double> Numbers(const Json& v) {
  return v.get<std::vector<double>>();
}

// Four children share three pairs of texture and shader. The exported document is checked from the
// outside in: the scene graph, the materials, each primitive's data, then what is kept in the
// node's extras.
TEST(Ogf2gltf, ExportsOnePrimitivePerChildAndOneMaterialPerPair) {
  TestOgf model = SmallModel();
  // With a box symmetric in z, negating z without swapping the two ends would give wrong bounds of
  // the right size only by label; here the z range is -5 to 30, so the mirrored one must be -30 to
  // 5.
  model.header.bbox_min[2] = -5;  // the root box, not symmetric in z
  // Uses the texture of child 0 with the shader of child 1, so neither name alone is enough to
  // find its material.
  model.children.push_back(ogftest::Quad(7, "wall", "def_vertex", 4));
  TempFolder dir;
  WriteFile(dir / "small.ogf", BuildOgf(model).bytes);
  RunResult r = RunOgf2gltf(dir, {"small.ogf", "small.glb"});
  ASSERT_EQ(0, r.status) << r;
  // The whole line is compared, so a change of wording breaks this test too. The 15 vertices are
  // one triangle's 3 and three quads' 4 each; the 21 indices make 7 triangles.
  EXPECT_EQ("writing 'small.glb' [primitives 4, materials 3, v 15, i 21, unused v 0 dropped] OK\n",
            r.out);

  Glb m = LoadGlb(dir / "small.glb");
  const Json& doc = m.doc;
  EXPECT_EQ("2.0", doc.at("asset").at("version"));
  ASSERT_EQ(1u, doc.at("meshes").size());
  ASSERT_EQ(1u, doc.at("nodes").size());
  EXPECT_EQ(0, doc.at("nodes").at(0).at("mesh"));
  ASSERT_EQ(1u, doc.at("scenes").size());
  EXPECT_EQ(0, doc.at("scene"));
  EXPECT_EQ(std::vector<int>{0}, doc.at("scenes").at(0).at("nodes").get<std::vector<int>>());
  EXPECT_EQ(m.bin.size(), doc.at("buffers").at(0).at("byteLength").get<size_t>());

  struct Material {
    std::string name, texture, shader;
  };
  // In order of first use by a child. The name comes from the texture alone, so two different
  // materials are both called "wall" and only the shader in their extras tells them apart.
  const Material materials[] = {{"wall", "wall", "def_shaders\\wall"},
                                {"floor", "floor", "def_vertex"},
                                {"wall", "wall", "def_vertex"}};
  ASSERT_EQ(3u, doc.at("materials").size());
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const Json& mat = doc.at("materials").at(k);
    EXPECT_EQ(materials[k].name, mat.at("name"));
    EXPECT_EQ(materials[k].texture, mat.at("extras").at("texture"));
    EXPECT_EQ(materials[k].shader, mat.at("extras").at("shader"));
  }

  const Json& prims = Primitives(m);
  ASSERT_EQ(model.children.size(), prims.size());
  // Children 0 and 2 have the same pair and share material 0. Child 3 differs from child 0 in the
  // shader only and gets a material of its own.
  const int material_of[] = {0, 1, 0, 2};
  for (size_t k = 0; k < prims.size(); ++k) {
    SCOPED_TRACE(k);
    const TestChild& child = model.children[k];
    const Json& p = prims.at(k);
    EXPECT_EQ(4, p.at("mode"));  // triangles
    EXPECT_EQ(material_of[k], p.at("material"));
    // The extras carry the id stored in the model, which need not be the child's position: the
    // quad added above has id 7 but is primitive 3.
    EXPECT_EQ(child.id, p.at("extras").at("child"));
    const Json& attributes = p.at("attributes");
    ASSERT_EQ(3u, attributes.size());
    std::vector<Vec3> pos = ReadFloats(m, attributes.at("POSITION"));
    // Texture coordinates have two components. The third one of each Vec3 is expected to be 0 in
    // the comparison below.
    std::vector<Vec3> uv = ReadFloats(m, attributes.at("TEXCOORD_0"), 2);
    ASSERT_EQ(child.vertices.size(), ReadFloats(m, attributes.at("NORMAL")).size());
    // The bounds the validator wants, exactly those of the points.
    const Json& pa = doc.at("accessors").at(attributes.at("POSITION").get<int>());
    for (int c = 0; c < 3; ++c) {
      // Starts from the first point, not from 0, so that bounds which do not contain the origin
      // come out right. An empty list throws at this point.
      double lo = pos.at(0)[c], hi = pos.at(0)[c];
      for (const Vec3& v : pos) {
        lo = std::min(lo, v[c]);
        hi = std::max(hi, v[c]);
      }
      // Compared without a tolerance: a float widens to double exactly, so the decimal text in the
      // JSON must read back as the very same value.
      EXPECT_EQ(lo, pa.at("min").at(c).get<double>());
      EXPECT_EQ(hi, pa.at("max").at(c).get<double>());
    }
    ASSERT_EQ(child.vertices.size(), pos.size());
    ASSERT_EQ(child.vertices.size(), uv.size());
    for (size_t v = 0; v < pos.size(); ++v) {
      const OgfVertex& src = child.vertices[v];
      // Only z changes sign on the way to glTF's frame; x, y and the texture coordinates must
      // arrive unchanged, hence the tolerance of 0.
      ExpectNear({src.pos[0], src.pos[1], -src.pos[2]}, pos[v], 0);
      ExpectNear({src.uv[0], src.uv[1], 0}, uv[v], 0);
    }
    // Only the number of indices is compared, as their order may differ from the model's. The
    // facing test below covers the order through the face normals.
    EXPECT_EQ(child.indices.size(), ReadIndices(m, p.at("indices")).size());
  }

  const Json& extras = doc.at("nodes").at(0).at("extras");
  // Negating z also swaps its ends: the new minimum is the old maximum negated, and the old
  // minimum of -5 becomes the new maximum of 5.
  EXPECT_EQ((std::vector<double>{-10, -20, -30}), Numbers(extras.at("bbox").at("min")));
  EXPECT_EQ((std::vector<double>{10, 20, 5}), Numbers(extras.at("bbox").at("max")));
  EXPECT_EQ(model.source_name, extras.at("source"));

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
  // Off the plane z = 0 the mirroring also moves the triangle, to z = -2, while its facing must
  // still come out as +z.
  for (OgfVertex& v : triangle.vertices) v.pos[2] = 2;
  const Shape shapes[] = {
      {"triangle", triangle, {0, 0, 1}},
      {"quad", ogftest::Quad(0, "q", "s", 1), {0, 1, 0}},
  };
  struct Normals {
    const char* name;
    std::function<void(OgfVertex&)> set;  // none: as the shape has them
  };
  // Each way of setting the normals must give the same result as the stored ones, because the
  // expected direction belongs to the shape. Normal x = 2 cannot occur in a unit vector, so it can
  // serve as a mark.
  const Normals normals[] = {
      {"as stored", nullptr},
      {"marked for face normals", [](OgfVertex& v) { v.normal[0] = 2; }},
      {"not finite", [nan](OgfVertex& v) { v.normal[0] = v.normal[1] = v.normal[2] = nan; }},
      {"zero", [](OgfVertex& v) { v.normal[0] = v.normal[1] = v.normal[2] = 0; }},
      {"a little too long",
       [](OgfVertex& v) {
         // A length of 1.02 is 0.02 off, far above the tolerance of 1e-6, so the check passes only
         // if the normal is brought back to unit length.
         for (float& c : v.normal) c *= 1.02f;
       }},
  };
  TempFolder dir;
  std::vector<std::string> files;
  for (const Shape& shape : shapes) {
    for (const Normals& n : normals) {
      SCOPED_TRACE(std::string(shape.name) + ", normals " + n.name);
      TestOgf model;
      // The model gets a copy of the child, so a change to its normals does not reach the next
      // round's shape.
      model.children = {shape.child};
      // An empty std::function tests false; calling it would throw.
      if (n.set) {
        for (OgfVertex& v : model.children[0].vertices) n.set(v);
      }
      // The count of files so far keeps the names distinct: triangle_0 to triangle_4, then quad_5
      // to quad_9.
      std::string name = std::string(shape.name) + "_" + std::to_string(files.size());
      WriteFile(dir / (name + ".ogf"), BuildOgf(model).bytes);
      RunResult r = RunOgf2gltf(dir, {name + ".ogf", name + ".glb"});
      ASSERT_EQ(0, r.status) << r;
      files.push_back(name + ".glb");

      Glb m = LoadGlb(dir / (name + ".glb"));
      ASSERT_EQ(1u, PrimitiveCount(m));
      const Json& p = Primitives(m).at(0);
      std::vector<Vec3> pos = ReadFloats(m, p.at("attributes").at("POSITION"));
      std::vector<Vec3> nor = ReadFloats(m, p.at("attributes").at("NORMAL"));
      std::vector<uint16_t> idx = ReadIndices(m, p.at("indices"));
      ASSERT_EQ(shape.child.indices.size(), idx.size());
      for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        // glTF's front faces wind counter-clockwise: the right-hand normal points out of them.
        const Vec3& a = pos.at(idx[t]);
        const Vec3& b = pos.at(idx[t + 1]);
        const Vec3& c = pos.at(idx[t + 2]);
        // Mirroring one axis makes the cross product of the same three corners point opposite to
        // the mirrored original normal. This check therefore depends on the order of the corners
        // as well as on the signs of z.
        Vec3 face = Unit(Cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                               {c[0] - a[0], c[1] - a[1], c[2] - a[2]}));
        ExpectNear(shape.facing, face);
      }
      // Checked apart from the faces, since the stored normals and the index order can go wrong
      // independently of each other.
      for (const Vec3& normal : nor) ExpectNear(shape.facing, normal);
    }
  }
  // One validator run takes all ten files, after the loop. A failed ASSERT in the loop returns
  // from the test before it gets here.
  ExpectValidGltf(dir, files);
}

// Odd but readable children must not make the export fail: the tool exits with 0, says what it
// left out, and whatever remains must have unit normals.
TEST(Ogf2gltf, ExportsWhatCanBeDrawnOfUnusualChildren) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(TestOgf&)> shape;
    size_t primitives;
    std::vector<std::string> lines;
  };
  // The counts start from the three children of the small model. A child left with no triangle
  // costs a primitive, giving 2; a child that loses only a part, or has a triangle without area,
  // still counts, giving 3. The notes name the child's number in the model, not that of the
  // primitive.
  const Case cases[] = {
      {"no children", [](TestOgf& s) { s.children.clear(); }, 0, {"[primitives 0, materials 0"}},
      {"a child without indices",
       [](TestOgf& s) { s.children[1].indices.clear(); },
       2,
       {"note: child 1 has no triangles and is left out\n"}},
      {"a child without vertices",
       [](TestOgf& s) {
         s.children[0].vertices.clear();
         s.children[0].indices.clear();
       },
       2,
       {"note: child 0 has no triangles and is left out\n"}},
      {"an incomplete triangle",
       [](TestOgf& s) { s.children[2].indices.pop_back(); },
       3,
       {"note: child 2: the last 2 indices make no triangle and are dropped\n"}},
      {"a degenerate triangle with the normals it gave",
       [nan](TestOgf& s) {
         // The triangle's corners fall on one line and its stored normals are NaN, so neither
         // source gives a direction. Its three vertices are still counted as recomputed and must
         // end up with some unit normal.
         TestChild& c = s.children[0];
         c.vertices[2].pos[0] = 0;
         c.vertices[2].pos[1] = 2;
         for (OgfVertex& v : c.vertices) v.normal[0] = v.normal[1] = v.normal[2] = nan;
       },
       3,
       {"normals recomputed from faces: 3\n"}},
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
    // The lines are looked for anywhere in the output, so other lines may stand around them.
    for (const std::string& line : c.lines) EXPECT_NE(std::string::npos, r.out.find(line)) << r;
    files.push_back(name + ".glb");
    Glb m = LoadGlb(dir / (name + ".glb"));
    // May be 0: glTF does not allow a mesh with an empty list of primitives, so a model without
    // children has to be counted before any primitive is looked up.
    size_t prims = PrimitiveCount(m);
    EXPECT_EQ(c.primitives, prims);
    // Holds for the model without children too: the node stays, as it carries the bounding box.
    ASSERT_EQ(1u, m.doc.at("nodes").size());
    EXPECT_TRUE(m.doc.at("nodes").at(0).at("extras").contains("bbox"));
    for (size_t k = 0; k < prims; ++k) {
      for (const Vec3& n : ReadFloats(m, Primitives(m).at(k).at("attributes").at("NORMAL"))) {
        // Only the length is checked, because a triangle without area leaves the direction open.
        EXPECT_NEAR(1.0, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6);
      }
    }
  }
  ExpectValidGltf(dir, files);
}

// Pieces of the binary chunk are converted on several threads: one thread must write the same
// file. The model has many small children and one with more vertices than 16-bit indices reach,
// whose far vertices (no face names them) ask for face normals; they are kept with --keep-unused.
TEST(Ogf2gltf, TheSameFileOnOneThreadAsOnMany) {
  TestOgf model;
  for (uint32_t id = 0; id < 600; ++id) {
    model.children.push_back(ogftest::Quad(id, id % 2 ? "a" : "b", "s", float(id)));
    // Marks one vertex in every fifth quad: 600 / 5 = 120 normals to recompute.
    if (id % 5 == 0) model.children.back().vertices[1].normal[0] = 2;
  }
  TestChild big = ogftest::Quad(600, "big", "s", -1);
  // Growing the list keeps the quad's four vertices and adds 69996 copies whose normal x of 2 asks
  // for a face normal.
  big.vertices.resize(70000, OgfVertex{{3, 4, 5}, {2, 0, 0}, {0, 0}});
  // Moves the two far corners to height -1, level with the quad, so that the face made from them
  // and vertex 2 is horizontal and its normal is exactly straight down.
  big.vertices[65533].pos[0] = 0;
  big.vertices[65533].pos[1] = -1;
  big.vertices[65534].pos[1] = -1;
  // 65534 is the largest index the export takes; 65535 is refused, as the last test shows. The
  // vertices above that cannot be named by any face.
  big.indices = {0, 1, 2, 65534, 65533, 2};  // the second faces down
  model.children.push_back(big);
  TempFolder dir;
  WriteFile(dir / "many.ogf", BuildOgf(model).bytes);
  // Without --keep-unused the far vertices would not stay in the file, and both the count of 70000
  // and the lookup of vertex 69999 would fail.
  RunResult many = RunOgf2gltf(dir, {"many.ogf", "many.glb", "--keep-unused"});
  ASSERT_EQ(0, many.status) << many;
  setenv("MORVANE_THREADS", "1", 1);
  RunResult one = RunOgf2gltf(dir, {"many.ogf", "one.glb", "--keep-unused"});
  // Cleared before the ASSERT below, whose early return would otherwise leave the setting in place
  // for later tests.
  unsetenv("MORVANE_THREADS");
  ASSERT_EQ(0, one.status) << one;
  // 120 marked small-child normals and all of the big child's but the quad's four.
  EXPECT_NE(
      std::string::npos,
      many.out.find("normals recomputed from faces: " + std::to_string(120 + 70000 - 4) + "\n"))
      << many;
  // The text from "writing" on names the output file, which differs between the two runs, so only
  // what comes before it is compared.
  EXPECT_EQ(many.out.substr(0, many.out.find("writing")),
            one.out.substr(0, one.out.find("writing")));
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing the contents of
  // both files.
  EXPECT_TRUE(test::ReadFile(dir / "many.glb") == test::ReadFile(dir / "one.glb"));
  Glb m = LoadGlb(dir / "many.glb");
  // Each of the 600 quads gives one primitive, so the big child is number 600.
  const Json& p = Primitives(m).at(600);
  std::vector<Vec3> nor = ReadFloats(m, p.at("attributes").at("NORMAL"));
  ASSERT_EQ(70000u, nor.size());
  ExpectNear({0, 1, 0}, nor[69999]);   // no face: any unit vector, this one
  ExpectNear({0, -1, 0}, nor[65533]);  // from the one face that names it
  ExpectValidGltf(dir, {"many.glb"});
}

TEST(Ogf2gltf, NamesThatAreNotUtf8AreExportedWithReplacementCharacters) {
  TestOgf model = SmallModel();
  // The literal is split because "c" is a hex digit: written in one piece, the escape would run on
  // as \xfcc. The byte fc cannot occur in UTF-8, and the quote needs escaping in JSON.
  model.children[0].texture =
      "br\xfc"
      "ck\"e";
  // A control character is valid UTF-8, so unlike the byte above it must come back unchanged.
  model.children[0].shader = std::string("s\x01", 2);
  TempFolder dir;
  WriteFile(dir / "names.ogf", BuildOgf(model).bytes);
  RunResult r = RunOgf2gltf(dir, {"names.ogf", "names.glb"});
  ASSERT_EQ(0, r.status) << r;
  Glb m = LoadGlb(dir / "names.glb");
  const Json& mat = m.doc.at("materials").at(0);
  // The one bad byte becomes U+FFFD, the three bytes ef bf bd; the letters around it stay. This
  // literal is split for the same reason as the input.
  EXPECT_EQ(
      "br\xef\xbf\xbd"
      "ck\"e",
      mat.at("name"));
  EXPECT_EQ(std::string("s\x01", 2), mat.at("extras").at("shader"));
  ExpectValidGltf(dir, {"names.glb"});
}

// Each refusal must exit with 1, explain itself on stderr, print nothing on stdout and leave no
// output file.
TEST(Ogf2gltf, RefusesDamagedInputsWithAClearMessage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    std::vector<std::string> args;
    int status;
    std::string text;
  };
  // Builds a fresh model on each call and changes only that one. The inner lambda holds plant by
  // value, since the parameter is gone by the time a case calls it.
  auto damaged = [](std::function<void(OgfBytes&)> plant) {
    return [plant] {
      OgfBytes b = BuildOgf(SmallModel());
      plant(b);
      return b.bytes;
    };
  };
  // An undamaged build of the same model. Its offsets tell the cases where to plant a value, which
  // works because the damaged copies are built from the same input and so have the same layout.
  OgfBytes layout = BuildOgf(SmallModel());
  TestOgf wide;
  TestChild big = ogftest::Triangle(0, "t", "s");
  // With 65536 vertices, index 65535 is within the child's range, so the refusal comes from the
  // limit of glTF's 16-bit indices and not from the check against the vertex count.
  big.vertices.resize(65536, big.vertices[0]);
  big.indices = {65535, 1, 2};
  wide.children = {big};
  // Several lambdas refer to layout and wide, so both must outlive this array. In the case of the
  // index past the count, child 1 has 4 vertices and accepts 0 to 3; planting 4 is the smallest
  // value that is wrong, and the message must give the very byte where it was put.
  const Case cases[] = {
      {"no arguments",
       [] { return std::vector<uint8_t>(); },
       {},
       1,
       "ogf2gltf: FILE.ogf is required\nusage: ogf2gltf FILE.ogf OUT.glb"},
      {"one argument",
       [] { return std::vector<uint8_t>(); },
       {"in.ogf"},
       1,
       "ogf2gltf: OUT.glb is required\nusage: ogf2gltf"},
      {"missing input",
       [] { return std::vector<uint8_t>(); },
       {"none.ogf", "out.glb"},
       1,
       "ogf2gltf: cannot read 'none.ogf': No such file or directory\n"},
      {"not a model",
       [] { return std::vector<uint8_t>{'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0}; },
       {"in.ogf", "out.glb"},
       1,
       "ogf2gltf: 'in.ogf' is not a model file: the file does not start with a header chunk"},
      {"index past the vertex count",
       damaged([&](OgfBytes& b) { PutU16(b.bytes, layout.child[1].first_index, 4); }),
       {"in.ogf", "out.glb"},
       1,
       "ogf2gltf: cannot export 'in.ogf': 1 problem, the first at byte " +
           std::to_string(layout.child[1].first_index) +
           ": child 1: index 0 is 4, not below the vertex count 4\n"
           "ogf2gltf: 'ogfinfo --check in.ogf' lists every problem\n"},
      {"NaN position",
       damaged([&](OgfBytes& b) { ogftest::PutF32(b.bytes, layout.child[0].first_vertex, nan); }),
       {"in.ogf", "out.glb"},
       1,
       "child 0: vertex 0 has a non-finite position"},
      {"cut short",
       [&] { return std::vector<uint8_t>(layout.bytes.begin(), layout.bytes.begin() + 400); },
       {"in.ogf", "out.glb"},
       1,
       "ogf2gltf: cannot export 'in.ogf': "},
      {"index 65535",
       [&] { return BuildOgf(wide).bytes; },
       {"in.ogf", "out.glb"},
       1,
       "child 0 uses index 65535, which 16-bit glTF indices cannot hold"},
      {"destination in a missing folder",
       [&] { return layout.bytes; },
       {"in.ogf", "none/out.glb"},
       1,
       "ogf2gltf: cannot create 'none/out.glb': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no file from an earlier one can affect the checks.
    TempFolder dir;
    // Written for every case, even those whose arguments do not name it; "missing input" asks for
    // none.ogf instead.
    WriteFile(dir / "in.ogf", c.bytes());
    RunResult r = RunOgf2gltf(dir, c.args);
    EXPECT_EQ(c.status, r.status) << r;
    EXPECT_FALSE(Crashed(r)) << r;
    // Looks for a part of the message only, so a case can leave out what follows, such as the rest
    // of the usage text.
    EXPECT_NE(std::string::npos, r.err.find(c.text)) << r;
    EXPECT_EQ("", r.out) << r;
    EXPECT_FALSE(FileExists(dir / "out.glb"));
  }
}

}  // namespace
}  // namespace morvane
