// Blender's own glTF importer (Debian's blender, run headless) on a textured export: every
// material whose texture was found holds an image texture with all its pixels, the others none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ogf/ogf_builder.h"
#include "tools/texture_fixtures.h"
#include "tools/tool_runs.h"

namespace morvane {
namespace {

using ddstest::TextureFixture;
using ogftest::BuildOgf;
using ogftest::Quad;
using ogftest::TestChild;
using ogftest::TestOgf;

TEST(BlenderImport, EveryFoundTextureIsAnImageWithItsPixels) {
  // An empty path in the macro means no Blender on this machine. GTEST_SKIP leaves the test at
  // once, so nothing below runs without it.
  if (std::string(MORVANE_BLENDER).empty()) {
    GTEST_SKIP() << "blender is not installed (tools/setup-blender.sh installs it)";
  }
  std::vector<TextureFixture> textures = ddstest::EveryLayout();
  test::TempFolder dir;
  ddstest::WriteFixtures(dir / "tex", textures);
  TestOgf model;
  uint32_t id = 0;
  for (const TextureFixture& t : textures) {
    model.children.push_back(Quad(id, t.name, "s", float(id)));
    ++id;
  }
  TestChild lmap = model.children[0];  // a lightmap copy, for the second scene
  lmap.id = id++;
  lmap.texture = "lmap#2_1";
  // The copy goes right after its original and shifts the others, so the ids no longer match the
  // positions until the loop below numbers them again.
  model.children.insert(model.children.begin() + 1, lmap);
  model.children.push_back(Quad(id++, "wood\\moss_004", "s", 20));
  for (size_t k = 0; k < model.children.size(); ++k) model.children[k].id = uint32_t(k);
  test::WriteFile(dir / "b.ogf", BuildOgf(model).bytes);
  tooltest::RunResult r = tooltest::RunOgf2gltf(dir, {"b.ogf", "b.glb", "--textures", "tex"});
  // Status 2 is expected, as the model names a texture that isn't in the folder; b.glb is still
  // written and is read next.
  ASSERT_EQ(2, r.status) << r;

  // The factory settings keep a user's own setup out of the result, and what follows "--" is left
  // for the script.
  tooltest::RunResult b = test::RunExecutable(
      MORVANE_BLENDER, dir,
      {"-b", "--factory-startup", "--python", MORVANE_BLENDER_SCRIPT, "--", "b.glb"}, 600);
  ASSERT_EQ(0, b.status) << b;
  // Blender can exit with 0 although its script failed, so the printed result is checked as well.
  EXPECT_NE(std::string::npos, b.out.find("import: FINISHED\n")) << b;
  for (const TextureFixture& t : textures) {
    // The last number counts channel values, four a pixel: a 4x4 image gives 64.
    std::string line = "material '" + t.name + "': " + std::to_string(t.width) + "x" +
                       std::to_string(t.height) + " " +
                       std::to_string(4 * size_t{t.width} * t.height) + "\n";
    EXPECT_NE(std::string::npos, b.out.find(line)) << line << b;
  }
  EXPECT_NE(std::string::npos, b.out.find("material 'wood\\moss_004': no image\n")) << b;
}

}  // namespace
}  // namespace morvane
