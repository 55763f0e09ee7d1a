// Texture names to files: separators, letter case, the order of the folders, and names that
// would lead out of their folder.
#include "texture/texture_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace morvane {
namespace {

using test::TempFolder;
using test::WriteFile;
namespace fs = std::filesystem;

TEST(TextureLookup, FindsNamesInAnyCaseAndWithEitherSeparator) {
  TempFolder dir;
  fs::create_directories(dir.path() / "a" / "Wood");
  fs::create_directories(dir.path() / "b" / "wood");
  fs::create_directories(dir.path() / "a" / "secret");
  WriteFile(dir.path() / "a" / "Wood" / "Trim_001.DDS", {1});
  WriteFile(dir.path() / "b" / "wood" / "trim_001.dds", {2});
  WriteFile(dir.path() / "b" / "wood" / "moss.dds", {3});
  WriteFile(dir.path() / "b" / "Top.dds", {4});
  WriteFile(dir.path() / "a" / "secret" / "key.dds", {5});
  std::string a = (dir.path() / "a").string();
  std::string b = (dir.path() / "b").string();
  struct Case {
    const char* name;
    const char* found;  // relative to the temporary folder; null: not found
  } cases[] = {
      {"wood\\trim_001", "a/Wood/Trim_001.DDS"},  // the first folder wins
      {"WOOD/TRIM_001", "a/Wood/Trim_001.DDS"},
      {"wood\\moss", "b/wood/moss.dds"},  // only the second has it
      {"top", "b/Top.dds"},
      {"wood\\moss_004", nullptr},
      {"wood", nullptr},                // a folder is no texture
      {"wood\\\\moss", nullptr},        // an empty part matches nothing
      {"\\wood\\moss", nullptr},        // nor does a leading separator
      {"..\\a\\secret\\key", nullptr},  // ".." is no entry of a folder
      {"wood\\..\\..\\a\\secret\\key", nullptr},
  };
  TextureLookup lookup({a, b});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    bool found = lookup.Find(c.name, path);
    EXPECT_EQ(c.found != nullptr, found) << path;
    if (c.found && found) {
      EXPECT_EQ(fs::path(path), dir.path() / c.found);
    }
  }
}

TEST(TextureLookup, PrefersTheExactCaseWhereTwoEntriesDifferOnlyInCase) {
  TempFolder dir;
  WriteFile(dir.path() / "Stone.dds", {1});
  WriteFile(dir.path() / "stone.dds", {2});
  TextureLookup lookup({dir.path().string()});
  std::string path;
  ASSERT_TRUE(lookup.Find("stone", path));
  EXPECT_EQ(dir.path() / "stone.dds", fs::path(path));
  ASSERT_TRUE(lookup.Find("Stone", path));
  EXPECT_EQ(dir.path() / "Stone.dds", fs::path(path));
  ASSERT_TRUE(lookup.Find("STONE", path));  // neither exact: the first in byte order
  EXPECT_EQ(dir.path() / "Stone.dds", fs::path(path));
}

TEST(TextureLookup, FileNamesUseForwardSlashes) {
  EXPECT_EQ("wood/moss_004.dds", TextureFileName("wood\\moss_004"));
  EXPECT_EQ("a/b/c.dds", TextureFileName("a/b\\c"));
  EXPECT_EQ("lmap#3_1.dds", TextureFileName("lmap#3_1"));
}

}  // namespace
}  // namespace morvane
