// The whole trace of a small level with every kind of chunk, end to end: its dump in every dump
// mode, and a lightmap conversion with the model file it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fixtures.h"
#include "ogf/ogf_reader.h"
#include "support/test_support.h"

namespace {

using namespace morvane::test;

// SmallCompleteLevel()'s version and shader table chunks, as every mode begins them.
const std::string kSmallCompleteLevelStart = kBanner + kLevelStart + ChunkLines(1, 0, 4) +
                                             "  level version = 0x0000000E\n" +
                                             ChunkLines(2, 0, 43) + "  textures = 3\n";

// Its level.geom and level.cform, which print the same in every mode.
const std::string kSmallCompleteGeomAndCform = kGeomStart + ChunkLines(9, 0, 136) +
                                               "  numvblocks = 1\n"
                                               "    vBlock[0]\n"
                                               "    tot_vert_blks: 3\n" +
                                               ChunkLines(10, 0, 14) +
                                               "  numiblocks = 1\n"
                                               "  iBlock[0]: '1 faces, 3 indexes'\n"
                                               "  totals: '1 faces, 3 indexes'\n" +
                                               ChunkLines(11, 0, 40) +
                                               "  numswiblocks = 1\n"
                                               "    swi[0] = sz 3 / off 0, swicnt = 2\n" +
                                               kLoadingOk + kCformStart +
                                               " version 0x00000012, verts 3 faces 1,\n"
                                               " bb(0.000000,0.000000,0.000000)-"
                                               "(1.000000,1.000000,0.000000)\n" +
                                               kLoadingOk;

// The whole dump of SmallCompleteLevel(), line by line from the formats of each reader.
const std::string kSmallCompleteLevelDump =
    kSmallCompleteLevelStart +
    "   [1]: s,t,lmap0,lmap1 'default/stone'\n"
    "   [2]: s,t,lmap0,lmap1 'lm_sh/wood,lmap_3,extra'\n" +
    ChunkLines(3, 0, 176) +
    "  [ OBJECT#0000 ] size 84\n"
    "   chunk = 0x15, size = 24\n"
    "    OGF4_GCONTAINER: (v:#0,0,3) (i:#0,0,3), size = 24\n"
    "   chunk = 0x01, size = 44\n"
    "    MT4_HEAD: type 0x00 sh_id 2 bs.c(0.500000,0.500000,0.000000), size = 44\n"
    "    object completed (forced EOO [84 - 68 = 16])\n"
    "  [ OBJECT#0007 ] size 76\n"
    "   chunk = 0x01, size = 44\n"
    "    MT4_HEAD: type 0x01 sh_id 0 bs.c(0.000000,0.000000,0.000000), size = 44\n"
    "   chunk = 0x0A, size = 16\n"
    "    OGF4_CHILDREN_L, size = 16, objcnt = 3\n"
    "    object completed\n" +
    ChunkLines(6, 0, 108) +
    "  light[0]:3:1 pos(1.500000,-2.000000,100.000000) rot(0.000000,-1.000000,0.000000)\n" +
    ChunkLines(7, 0, 18) +
    "  crowns = 1\n"
    "  crown[0]: pos(0.250000,0.000000,-4.000000) 123.456001 -7\n" +
    ChunkLines(8, 0, 5) + ChunkLines(16, 0, 2) + "unknown lev_blk = 16\n" + kLoadingOk +
    kSmallCompleteGeomAndCform;

TEST(Golden, DumpOfASmallCompleteLevel) {
  for (const char* mode : {"8", "15", "-1"}) {
    SCOPED_TRACE(mode);
    TempFolder dir;
    SmallCompleteLevel().WriteTo(dir);
    RunResult r = RunProgram(dir, {mode, "out.ogf"});
    EXPECT_EQ(r.out, kSmallCompleteLevelDump) << r;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"level", "level.cform", "level.geom"}));
  }
}

TEST(Golden, LightmapConversionOfASmallCompleteLevel) {
  TempFolder dir;
  SmallCompleteLevel().WriteTo(dir);
  RunResult r = RunProgram(dir, {"4", "out.ogf"});
  // Loading prints only the lines of every mode; then the listing, the normals pass and the
  // writer with one textured object and its lightmap child.
  EXPECT_EQ(r.out, kSmallCompleteLevelStart + ChunkLines(3, 0, 176) + ChunkLines(6, 0, 108) +
                       ChunkLines(7, 0, 18) + ChunkLines(8, 0, 5) + ChunkLines(16, 0, 2) +
                       "unknown lev_blk = 16\n" + kLoadingOk + kSmallCompleteGeomAndCform +
                       "o00000 - c,t,s 0x00, 'wood', 'lm_sh', 3, 3\n"
                       "level parse complete\n"
                       "obj[00001 of 00001], making normales ... OK\r"
                       "\n"
                       "creating 'out.ogf'\n"
                       "making 1 blocks\n"
                       ".\r0*"
                       "\nwriting 'out.ogf' [v 6, i 6] OK\n")
      << r;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ListFiles(dir),
            (std::vector<std::string>{"level", "level.cform", "level.geom", "out.ogf"}));

  // 178 bytes of model head, then two children of 90 + names + 3 vertices + 3 indices each.
  std::vector<uint8_t> bytes = ReadFile(dir / "out.ogf");
  EXPECT_EQ(bytes.size(), 178u + (8 + 90 + 4 + 5 + 96 + 6) + (8 + 90 + 6 + 5 + 96 + 6));
  morvane::OgfFile model = morvane::ReadOgf(bytes.data(), bytes.size());
  EXPECT_TRUE(model.problems.empty());
  ASSERT_EQ(model.children.size(), 2u);
  EXPECT_EQ(model.children[0].texture, "wood");
  EXPECT_EQ(model.children[1].texture, "lmap_3");
  EXPECT_EQ(model.children[1].shader, "lm_sh");
  EXPECT_EQ(model.header.bbox_max[1], 1.0f);
}

}  // namespace
