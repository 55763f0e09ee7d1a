// ogf2gltf with textures, lightmap scenes and compact primitives, end to end: every embedded
// image compared with the DDS file it came from, the materials, the scenes, the renumbered
// vertices, and the validator on the results.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ogf/ogf_builder.h"
#include "tools/glb_file.h"
#include "tools/png_image.h"
#include "tools/texture_fixtures.h"
#include "tools/tool_runs.h"

namespace morvane {
namespace {

using ddstest::EveryLayout;
using ddstest::TextureFixture;
using ddstest::WriteFixtures;
using ogftest::BuildOgf;
using ogftest::Quad;
using ogftest::TestChild;
using ogftest::TestOgf;
using test::TempFolder;
using test::WriteFile;
using tooltest::ExpectValidGltf;
using tooltest::Glb;
using tooltest::LoadGlb;
using tooltest::ReadFloats;
using tooltest::ReadIndices;
using tooltest::RunOgf2gltf;
using tooltest::Vec3;
using Json = nlohmann::json;

// The PNG bytes of an image, through its buffer view.
std::vector<uint8_t> ImageBytes(const Glb& g, const Json& image) {
  const Json& v = g.doc.at("bufferViews").at(image.at("bufferView").get<int>());
  // A buffer view may leave out byteOffset, which glTF then takes as 0. byteLength is required, so
  // at() throws if it is not there.
  size_t at = v.value("byteOffset", size_t{0});
  size_t n = v.at("byteLength").get<size_t>();
  EXPECT_LE(at + n, g.bin.size());
  // EXPECT_LE records the failure but does not stop the function, so the range is tested again
  // here. Without this return the iterators below would run past the end of the binary chunk.
  if (at + n > g.bin.size()) return {};
  return std::vector<uint8_t>(g.bin.begin() + static_cast<long>(at),
                              g.bin.begin() + static_cast<long>(at + n));
}

// The image a material shows, or -1.
int MaterialImage(const Glb& g, const Json& material) {
  if (!material.contains("pbrMetallicRoughness")) return -1;
  const Json& pbr = material.at("pbrMetallicRoughness");
  if (!pbr.contains("baseColorTexture")) return -1;
  // A texture reference without texCoord means set 0, hence the default. The fixture quads are
  // converted with one set of coordinates, so another number would point at nothing.
  EXPECT_EQ(0, pbr.at("baseColorTexture").value("texCoord", 0));
  int texture = pbr.at("baseColorTexture").at("index").get<int>();
  // The index in a material is that of a texture, not of an image: the texture's source leads on
  // to the image. Two materials share an image when both ways end at the same source.
  return g.doc.at("textures").at(texture).at("source").get<int>();
}

// Counts where part occurs in text. The search goes on one character after the last hit, so
// overlapping hits count too: "aa" is found twice in "aaa". The tests use it to show that a
// message comes once and not twice, which a plain find could not tell.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Two shaders on the first texture (one image, two materials), every layout, one name twice
// over that no folder has, and one file of a kind that is not read.
TestOgf TexturedModel(const std::vector<TextureFixture>& textures) {
  TestOgf model;
  uint32_t id = 0;
  for (const TextureFixture& t : textures) {
    // The ids run on from 0 in step with the children's places in the list, here and in the quads
    // added below.
    model.children.push_back(Quad(id, t.name, "def_shaders\\lod", float(id)));
    ++id;
  }
  model.children.push_back(Quad(id++, textures[0].name, "def_shaders\\other", 10));
  // Two shaders on one missing name make two materials but must give a single message, which the
  // test counts.
  model.children.push_back(Quad(id++, "wood\\moss_004", "def_shaders\\lod", 11));
  model.children.push_back(Quad(id++, "wood\\moss_004", "def_shaders\\other", 12));
  model.children.push_back(Quad(id++, "fx\\sky", "def_shaders\\lod", 13));
  model.children.push_back(Quad(id++, "WOOD/TRIM_001", "def_shaders\\lod", 14));  // same file
  return model;
}

TEST(Ogf2gltfTextures, EmbedsEachTextureOnceWithItsPixels) {
  std::vector<TextureFixture> textures = EveryLayout();
  TempFolder dir;
  // Two folders: the first has most textures, the second the rest and a copy that loses.
  std::vector<TextureFixture> first(textures.begin(), textures.begin() + 4);
  std::vector<TextureFixture> second(textures.begin() + 4, textures.end());
  WriteFixtures(dir / "base", first);
  WriteFixtures(dir / "mod", second);
  // The first texture's name again with other contents, in the folder given second. The search
  // must stop at "base": if "mod" won, the pixel comparison with the first fixture would fail.
  WriteFixtures(dir / "mod", {EveryLayout(99)[0]});
  std::filesystem::create_directories(dir / "mod" / "fx");
  // A 4 by 4 DXT1 image is one block of 8 bytes, and a cube map has six faces, hence 8 * 6 bytes.
  // The data is complete, so the file is turned down for its kind and not for its length.
  ddstest::DdsFile cube = ddstest::Compressed(kFourCcDxt1, 4, 4, std::vector<uint8_t>(8 * 6));
  cube.caps2 = kDdsCaps2Cubemap | 0xfc00;
  // The model asks for 'fx\sky' and the file is Sky.dds. The lookup has to ignore case to find it,
  // and the message expected below gives the path as it is on disk.
  WriteFile(dir / "mod" / "fx" / "Sky.dds", ddstest::Bytes(cube));
  WriteFile(dir / "tex.ogf", BuildOgf(TexturedModel(textures)).bytes);

  tooltest::RunResult r =
      RunOgf2gltf(dir, {"tex.ogf", "tex.glb", "--textures", "base", "--textures", "mod"});
  // Status 2 means that the file was written although some textures could not be used. The figures
  // below follow from the model: 7 layouts and 5 further quads make 12 primitives, with 4 vertices
  // and 6 indices each, so 48 and 72.
  ASSERT_EQ(2, r.status) << r;
  EXPECT_EQ(1u, Count(r.err, "texture not found: 'wood\\moss_004' (wood/moss_004.dds)\n")) << r;
  std::string cube_path = (std::filesystem::path("mod") / "fx" / "Sky.dds").string();
  EXPECT_EQ(1u, Count(r.err, "texture not supported: 'fx\\sky' (" + cube_path + "): cube map\n"))
      << r;
  EXPECT_NE(std::string::npos,
            r.out.find("writing 'tex.glb' [primitives 12, materials 12, images 7, v 48, i 72, "
                       "unused v 0 dropped] OK\n"))
      << r;

  Glb g = LoadGlb(dir / "tex.glb");
  ASSERT_EQ(7u, g.doc.at("images").size());
  std::map<std::string, const TextureFixture*> by_name;
  // The map points into textures, which must therefore stay unchanged while the map is in use. Its
  // keys are the names exactly as the model spells them.
  for (const TextureFixture& t : textures) by_name[t.name] = &t;
  std::set<int> shown;
  for (const Json& m : g.doc.at("materials")) {
    std::string name = m.at("name").get<std::string>();
    SCOPED_TRACE(name);
    int image = MaterialImage(g, m);
    auto fixture = by_name.find(name);
    // This spelling is not a key of the map, so it has to be handled before the branch for unknown
    // names, which expects no image. Material 0 belongs to the first fixture, whose file this name
    // also reaches.
    if (name == "WOOD/TRIM_001") {
      EXPECT_EQ(MaterialImage(g, g.doc.at("materials").at(0)), image);  // one file, one image
      continue;
    }
    if (fixture == by_name.end()) {
      EXPECT_EQ(-1, image);  // not found, or not read
      EXPECT_FALSE(m.contains("alphaMode"));
      continue;
    }
    ASSERT_GE(image, 0);
    shown.insert(image);
    const TextureFixture& t = *fixture->second;
    const Json& img = g.doc.at("images").at(image);
    EXPECT_EQ("image/png", img.at("mimeType"));
    test::PngImage png = test::ReadPng(ImageBytes(g, img));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(int(t.width), png.width);
    EXPECT_EQ(int(t.height), png.height);
    // The channel count is that of the PNG as stored, while rgba has four bytes a pixel either
    // way. An opaque texture must therefore be written without an alpha channel, not just with one
    // full of 255.
    EXPECT_EQ(t.alpha ? 4 : 3, png.channels);
    EXPECT_TRUE(t.rgba == png.rgba) << "the image's pixels differ from its DDS file's";
    if (t.alpha) {
      // Alpha in the texture makes a cut-out material: texels below the cutoff are left out, the
      // others are drawn solid.
      EXPECT_EQ("MASK", m.at("alphaMode"));
      EXPECT_EQ(0.5, m.at("alphaCutoff").get<double>());
    } else {
      EXPECT_FALSE(m.contains("alphaMode"));
    }
  }
  // Eight materials reach the insert above, two of them on the first texture. The set holds image
  // numbers, so those two count once and 7 remain.
  EXPECT_EQ(7u, shown.size());  // the texture with two shaders shares its image
  ExpectValidGltf(dir, {"tex.glb"});
}

// The model is the one that gives status 2 with folders. With no --textures option the missing and
// unsupported names must not matter: status 0, no word on standard error and no images in the
// file.
TEST(Ogf2gltfTextures, WithoutTexturesNothingIsLookedUp) {
  std::vector<TextureFixture> textures = EveryLayout();
  TempFolder dir;
  WriteFile(dir / "tex.ogf", BuildOgf(TexturedModel(textures)).bytes);
  tooltest::RunResult r = RunOgf2gltf(dir, {"tex.ogf", "tex.glb"});
  ASSERT_EQ(0, r.status) << r;
  EXPECT_EQ(std::string::npos, r.err.find("texture")) << r;
  Glb g = LoadGlb(dir / "tex.glb");
  EXPECT_FALSE(g.doc.contains("images"));
  for (const Json& m : g.doc.at("materials")) EXPECT_EQ(-1, MaterialImage(g, m));
}

// A surface and its lightmap copy as the converter writes them: the same header, shader and
// indices, lifted a little, the lightmap's name for the texture.
TestOgf LightmapModel() {
  TestOgf model;
  TestChild floor = Quad(0, "ground\\grass", "def_shaders\\lmap", 0);
  // Copied before the changes, so that header, shader and indices stay equal to the floor's. Only
  // id, texture and height differ afterwards.
  TestChild lmap = floor;
  lmap.id = 1;
  lmap.texture = "lmap#1_1";
  for (OgfVertex& v : lmap.vertices) v.pos[1] += 0.01f;
  TestChild wall = Quad(2, "ground\\grass", "def_shaders\\plain", 3);
  TestChild wall_lmap = wall;
  wall_lmap.id = 3;
  wall_lmap.texture = "lmap#1_2";
  // The last quad has the lmap shader but no copy, and the wall's copy has a plain shader. The
  // test expects the rock in the default scene and both copies in the other, so the shader's name
  // alone cannot decide.
  model.children = {floor, lmap, wall, wall_lmap, Quad(4, "ground\\rock", "def_shaders\\lmap", 5)};
  return model;
}

// Follows the scene's nodes to their meshes and adds up a third of the index count of the
// primitives. Only the nodes the scene lists itself are visited, not their children, and one
// without a mesh makes at() throw.
size_t SceneTriangles(const Glb& g, int scene) {
  size_t n = 0;
  for (const Json& node : g.doc.at("scenes").at(scene).at("nodes")) {
    const Json& mesh =
        g.doc.at("meshes").at(g.doc.at("nodes").at(node.get<int>()).at("mesh").get<int>());
    for (const Json& p : mesh.at("primitives")) {
      n += g.doc.at("accessors").at(p.at("indices").get<int>()).at("count").get<size_t>() / 3;
    }
  }
  return n;
}

TEST(Ogf2gltfTextures, LightmapChildrenGoToASceneOfTheirOwn) {
  TempFolder dir;
  std::mt19937 rng(5);
  std::vector<TextureFixture> textures = {
      ddstest::CompressedFixture(rng, "ground\\grass", "ground/grass.dds", kFourCcDxt1, 8, 8, true),
      ddstest::CompressedFixture(rng, "lmap#1_1", "lmap#1_1.dds", kFourCcDxt5, 4, 4, false),
  };
  WriteFixtures(dir / "textures", {textures[0]});
  WriteFixtures(dir / "level", {textures[1]});
  WriteFile(dir / "lm.ogf", BuildOgf(LightmapModel()).bytes);

  // One run of the converter on the same model. The status is 2 wherever folders are given,
  // because 'ground\rock' has no file in either, and 0 where no lookup takes place.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    size_t scenes;
    size_t lightmap_primitives;
  } cases[] = {
      {"names_only", {}, 0, 2, 2},
      {"textured", {"--textures", "textures", "--textures", "level"}, 2, 2, 2},
      {"skipped", {"--lightmaps", "skip", "--textures", "textures"}, 2, 1, 0},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string glb = std::string(c.name) + ".glb";
    std::vector<std::string> args = {"lm.ogf", glb};
    args.insert(args.end(), c.args.begin(), c.args.end());
    tooltest::RunResult r = RunOgf2gltf(dir, args);
    ASSERT_EQ(c.status, r.status) << r;
    Glb g = LoadGlb(dir / glb);
    ASSERT_EQ(c.scenes, g.doc.at("scenes").size());
    EXPECT_EQ(0, g.doc.at("scene"));
    // Each surface once in the default scene: three quads.
    EXPECT_EQ(6u, SceneTriangles(g, 0));
    EXPECT_EQ(3u, g.doc.at("meshes").at(0).at("primitives").size());
    if (c.scenes == 2) {
      const Json& scene = g.doc.at("scenes").at(1);
      EXPECT_EQ("lightmaps", scene.at("name"));
      // A quad is two triangles, so the two lightmap copies give 4 here, beside the 6 of the three
      // surfaces in scene 0.
      EXPECT_EQ(2u * c.lightmap_primitives, SceneTriangles(g, 1));
      const Json& node = g.doc.at("nodes").at(scene.at("nodes").at(0).get<int>());
      const Json& prims = g.doc.at("meshes").at(node.at("mesh").get<int>()).at("primitives");
      ASSERT_EQ(c.lightmap_primitives, prims.size());
      EXPECT_EQ("lmap#1_1", prims.at(0).at("extras").at("lightmap"));
      EXPECT_EQ("lmap#1_2", prims.at(1).at("extras").at("lightmap"));
      const Json& m = g.doc.at("materials").at(prims.at(0).at("material").get<int>());
      EXPECT_EQ("lmap#1_1", m.at("name"));
      // Images are numbered in the order the children first need them: 'ground\grass' is 0 and
      // 'lmap#1_1' is 1. Without folders the material has a name but no image.
      EXPECT_EQ(c.args.empty() ? -1 : 1, MaterialImage(g, m));
    } else {
      EXPECT_EQ(1u, g.doc.at("meshes").size());
      EXPECT_EQ(1u, g.doc.at("nodes").size());
      // With the lightmaps skipped, their names must not turn up in the tool's output either.
      EXPECT_EQ(std::string::npos, tooltest::RunResult(r).out.find("lmap#")) << r;
    }
    if (!c.args.empty()) {
      EXPECT_NE(std::string::npos,
                r.err.find("texture not found: 'ground\\rock' (ground/rock.dds)\n"))
          << r;
    }
    files.push_back(glb);
  }
  ExpectValidGltf(dir, files);
}

// Vertices 0 to 9, of which the triangles use 7, 3, 5 and 9, in that order of first use.
TEST(Ogf2gltfTextures, PrimitivesKeepOnlyTheVerticesTheirTrianglesUse) {
  TestOgf model;
  TestChild c;
  c.id = 0;
  for (int k = 0; k < 10; ++k) {
    // The x and the u of a vertex are its old number, so the test can tell after renumbering which
    // vertex landed where, and that position and texture coordinate moved together.
    c.vertices.push_back({{float(k), float(k % 3), float(2 * k)}, {0, 1, 0}, {float(k), 0}});
  }
  c.vertices[9].normal[0] = 5;  // marked for a normal made from its faces
  c.indices = {7, 3, 5, 3, 9, 7};
  model.children = {c};
  TempFolder dir;
  WriteFile(dir / "c.ogf", BuildOgf(model).bytes);

  tooltest::RunResult r = RunOgf2gltf(dir, {"c.ogf", "c.glb"});
  ASSERT_EQ(0, r.status) << r;
  // Of the 10 vertices the triangles touch 4, so 6 are dropped. The number of indices stays 6.
  EXPECT_NE(std::string::npos, r.out.find("v 4, i 6, unused v 6 dropped] OK\n")) << r;
  Glb g = LoadGlb(dir / "c.glb");
  const Json& p = tooltest::Primitives(g).at(0);
  std::vector<Vec3> pos = ReadFloats(g, p.at("attributes").at("POSITION"));
  std::vector<Vec3> uv = ReadFloats(g, p.at("attributes").at("TEXCOORD_0"), 2);
  const int order[] = {7, 3, 5, 9};
  ASSERT_EQ(4u, pos.size());
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(order[k], pos[k][0]);
    // The converter negates z: old vertex 7 has z 14 in the model and -14 here. Such a mirroring
    // turns faces over, which is why the winding is reversed as well.
    EXPECT_EQ(-2.0 * order[k], pos[k][2]);
    EXPECT_EQ(order[k], uv[k][0]);
  }
  // Each triangle's winding reversed for glTF: (7 5 3) and (3 7 9) renumbered.
  EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 0, 3}), ReadIndices(g, p.at("indices")));
  const Json& a = g.doc.at("accessors").at(p.at("attributes").at("POSITION").get<int>());
  // The bounds are those of the four kept vertices: x from 3 to 9, y from 0 to 2, z from -18 to
  // -6. Had unused vertex 0 been counted, the least x and the greatest z would both be 0.
  EXPECT_EQ((std::vector<double>{3, 0, -18}), a.at("min").get<std::vector<double>>());
  EXPECT_EQ((std::vector<double>{9, 2, -6}), a.at("max").get<std::vector<double>>());
  std::vector<Vec3> nor = ReadFloats(g, p.at("attributes").at("NORMAL"));
  // Place 3 is old vertex 9. Its stored normal (5, 1, 0) is about 5.1 long, so a length of 1 shows
  // that it was replaced.
  double len = std::sqrt(nor[3][0] * nor[3][0] + nor[3][1] * nor[3][1] + nor[3][2] * nor[3][2]);
  EXPECT_NEAR(1.0, len, 1e-6);  // the recomputed normal reaches its vertex's new place

  tooltest::RunResult info = tooltest::RunOgfinfo(dir, {"c.ogf"});
  EXPECT_NE(std::string::npos,
            info.out.find("totals: 1 child, 10 vertices, 6 indices, 2 triangles, "
                          "6 unused vertices\n"))
      << info;

  // With --keep-unused the vertices keep their numbers, and the indices below differ from the
  // model's only in their winding.
  tooltest::RunResult all = RunOgf2gltf(dir, {"c.ogf", "all.glb", "--keep-unused"});
  ASSERT_EQ(0, all.status) << all;
  EXPECT_NE(std::string::npos, all.out.find("v 10, i 6] OK\n")) << all;
  Glb k = LoadGlb(dir / "all.glb");
  const Json& kp = tooltest::Primitives(k).at(0);
  EXPECT_EQ((std::vector<uint16_t>{7, 5, 3, 3, 7, 9}), ReadIndices(k, kp.at("indices")));
  ExpectValidGltf(dir, {"c.glb", "all.glb"});
}

// A child with more vertices than 16-bit indices reach, and many small ones, compacted on one
// thread and on many: the same file.
TEST(Ogf2gltfTextures, CompactFilesAreTheSameOnOneThreadAsOnMany) {
  TestOgf model;
  for (uint32_t id = 0; id < 300; ++id) {
    model.children.push_back(Quad(id, id % 2 ? "a" : "b", "s", float(id)));
    // The fifth vertex of a quad, index 4, which none of its triangles names.
    model.children.back().vertices.push_back({{9, 9, 9}, {0, 1, 0}, {0, 0}});  // unused
  }
  TestChild big = Quad(300, "big", "s", -1);
  big.vertices.resize(70000, OgfVertex{{3, 4, 5}, {0, 1, 0}, {0, 0}});
  // The triangles use five different vertices: 0, 1, 2, 65533 and 65534. The other 69995 go,
  // vertex 3 among them, and with one from each of the 300 small children that makes the total
  // expected below.
  big.indices = {0, 1, 2, 65534, 65533, 2};
  model.children.push_back(big);
  TempFolder dir;
  WriteFile(dir / "many.ogf", BuildOgf(model).bytes);
  tooltest::RunResult many = RunOgf2gltf(dir, {"many.ogf", "many.glb"});
  ASSERT_EQ(0, many.status) << many;
  // The tool inherits the variable from this process. It is unset before the status is checked,
  // because a failing ASSERT leaves the test at once and would carry the setting into later tests.
  setenv("MORVANE_THREADS", "1", 1);
  tooltest::RunResult one = RunOgf2gltf(dir, {"many.ogf", "one.glb"});
  unsetenv("MORVANE_THREADS");
  ASSERT_EQ(0, one.status) << one;
  EXPECT_NE(std::string::npos,
            many.out.find("unused v " + std::to_string(300 + 70000 - 5) + " dropped"))
      << many;
  EXPECT_TRUE(test::ReadFile(dir / "many.glb") == test::ReadFile(dir / "one.glb"));
  ExpectValidGltf(dir, {"many.glb"});
}

TEST(Ogf2gltfTextures, NewOptionsWithoutTheirValuesAreWrongArguments) {
  TempFolder dir;
  WriteFile(dir / "m.ogf", BuildOgf(ogftest::SmallModel()).bytes);
  const std::vector<std::vector<std::string>> cases = {
      {"m.ogf", "m.glb", "--textures"},
      {"m.ogf", "m.glb", "--lightmaps"},
      {"m.ogf", "m.glb", "--lightmaps", "drop"},
      {"m.ogf", "m.glb", "--keep-unused", "extra"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    tooltest::RunResult r = RunOgf2gltf(dir, args);
    EXPECT_EQ(1, r.status) << r;
    EXPECT_EQ(0u, r.err.find("ogf2gltf: ")) << r;
    EXPECT_NE(std::string::npos, r.err.find("\nusage: ogf2gltf FILE.ogf OUT.glb")) << r;
    EXPECT_EQ("", r.out) << r;
    // Wrong arguments are found before the output is opened, so no file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "m.glb"));
  }
  // A folder that does not exist is one that has no texture.
  tooltest::RunResult r = RunOgf2gltf(dir, {"m.ogf", "m.glb", "--textures", "none"});
  // The model is still converted, only without images, so this is status 2 and not 1.
  EXPECT_EQ(2, r.status) << r;
  EXPECT_NE(std::string::npos, r.err.find("texture not found: 'wall' (wall.dds)\n")) << r;
  EXPECT_NE(std::string::npos, r.out.find("images 0,")) << r;
}

}  // namespace
}  // namespace morvane
