// The driver over in-memory levels: the mode flags, the object table, and every cut of a level.
#include "app/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fixtures.h"
#include "level/warning_lines.h"
#include "levelkit/level_builder.h"
#include "support/in_memory_run.h"

namespace {

using morvane::HasWarningLine;
using morvane::LevelModel;
using morvane::MemoryLevel;
using morvane::test::LevelFiles;
using morvane::test::MemoryRun;
using morvane::test::RunInMemory;

TEST(Driver, SetsTheModeFlagsFromTheLowByte) {
  struct Case {
    const char* mode;
    bool convert, optimized, no_lods_fake, use_lmap;
  };
  const Case cases[] = {
      {"0", true, false, false, false},   {"1", true, true, false, false},
      {"2", true, false, true, false},    {"4", true, false, false, true},
      {"6", true, false, true, true},     {"7", true, true, true, true},
      {"8", false, false, false, false},  {"13", false, true, false, true},
      {"15", false, true, true, true},    {"255", false, true, true, true},
      {"256", true, false, false, false}, {"-1", false, true, true, true},
      {"abc", true, false, false, false}, {"  +3junk", true, true, true, false},
  };
  // Version 13 without level.geom stops the run right after loading, before any conversion
  // stage could change the table.
  const MemoryLevel files = LevelFiles(levelkit::LevelBuilder().Version(13));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto m = std::make_unique<LevelModel>();
    MemoryRun o = RunInMemory(files, {c.mode, "out.ogf"}, m.get());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.trace.substr(o.trace.size() - morvane::test::kNoGeom.size()),
              morvane::test::kNoGeom);
    const morvane::Options opt = morvane::ModeOptions(c.mode);
    EXPECT_EQ(opt.convert, c.convert);
    EXPECT_EQ(opt.optimized, c.optimized);
    EXPECT_EQ(opt.no_lods_fake, c.no_lods_fake);
    EXPECT_EQ(opt.use_lmap, c.use_lmap);
    EXPECT_EQ(m->obj_count, 0);
    // The object table grows only as visuals are read: a level without any makes none.
    EXPECT_TRUE(m->objects.empty());
  }
}

// The run owns the tables' lifetimes: once the model is written, the shader table's names and the
// object table are gone in both conversions.
TEST(Driver, ConversionReleasesItsTablesOnceTheModelIsWritten) {
  const MemoryLevel files = LevelFiles(morvane::test::SmallCompleteLevel());
  for (const char* mode : {"0", "4", "1"}) {
    SCOPED_TRACE(mode);
    auto m = std::make_unique<LevelModel>();
    MemoryRun o = RunInMemory(files, {mode, "out.ogf"}, m.get());
    ASSERT_EQ(o.status, 0) << o.trace;
    EXPECT_GT(o.ogf.size(), morvane::test::kEmptyModelSize);
    EXPECT_TRUE(m->objects.empty());
    EXPECT_EQ(m->obj_count, 0);
    for (uint32_t t = 0; t < morvane::kMaxTextures; ++t) {
      EXPECT_FALSE(m->texture_table.shader_name[t] || m->texture_table.texture_name[t] ||
                   m->texture_table.lmap_name[t])
          << "entry " << t;
    }
  }
}

TEST(Driver, StopsWithoutArgumentsBeforeTouchingTheModel) {
  const MemoryLevel files = LevelFiles(levelkit::LevelBuilder().Version(12));
  auto m = std::make_unique<LevelModel>();
  MemoryRun o = RunInMemory(files, {}, m.get());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.trace, morvane::test::kBanner + morvane::test::kUsage);
  EXPECT_EQ(m->level_version, 0);
  o = RunInMemory(files, {"5"}, m.get());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.trace, morvane::test::kBanner + morvane::test::kNoDestination);
  EXPECT_TRUE(m->objects.empty());
  EXPECT_EQ(m->level_version, 0);
}

// Every cut of one level file, in a buffer of exactly its length, beside the other two whole: the
// run always completes, after the level.cform lines, with status 2 when the cut left a warning
// and 0 when it fell between chunks; only an empty `level` or `level.geom` is no level at all.
void LoadEveryPrefix(std::optional<std::vector<uint8_t>> MemoryLevel::*member,
                     const std::string& empty = "") {
  const MemoryLevel whole = LevelFiles(morvane::test::SmallCompleteLevel());
  const std::vector<uint8_t> bytes = *(whole.*member);
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
    MemoryLevel files = whole;
    files.*member = std::vector<uint8_t>(bytes.begin(), bytes.begin() + n);
    for (const char* mode : {"8", "4"}) {
      MemoryRun o = RunInMemory(files, {mode, "out.ogf"});
      if (n == 0 && !empty.empty()) {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.trace.substr(o.trace.size() - std::min(o.trace.size(), empty.size())), empty);
        EXPECT_TRUE(o.ogf.empty());
        continue;
      }
      int completed = HasWarningLine(o.trace) ? 2 : 0;
      ASSERT_EQ(o.status, completed) << "mode " << mode << "\n" << o.trace;
      EXPECT_NE(o.trace.find("Loading CFORM (level.CFORM)...\n"), std::string::npos);
      if (mode[0] == '8') {
        EXPECT_EQ(o.trace.substr(o.trace.size() - 11), "loading OK\n");
      } else {
        EXPECT_GE(o.ogf.size(), morvane::test::kEmptyModelSize);
      }
    }
  }
}

TEST(Driver, EveryPrefixOfLevelLoadsToTheEnd) {
  LoadEveryPrefix(&MemoryLevel::level, morvane::test::kEmptyLevel);
}
TEST(Driver, EveryPrefixOfLevelGeomLoadsToTheEnd) {
  LoadEveryPrefix(&MemoryLevel::geom, morvane::test::kEmptyGeom);
}
TEST(Driver, EveryPrefixOfLevelCformLoadsToTheEnd) {
  LoadEveryPrefix(&MemoryLevel::cform);
}

}  // namespace
