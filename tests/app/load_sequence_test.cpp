// The load sequence, end to end: level, level.geom and level.cform, the chunk container and
// damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/fixtures.h"
#include "levelkit/level_builder.h"
#include "support/test_support.h"

namespace {

using namespace morvane::test;
using namespace levelkit;
namespace fs = std::filesystem;

// One run of the program in a fresh folder. out is the whole of standard output, compared exactly.
// status is 0 for a run without warnings, 2 when the trace holds one, and 1 when the run could not
// be done.
struct LoadCase {
  const char* name;
  // Fills the empty folder before the run; a case that wants no level at all passes a function
  // that does nothing.
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> args;
  std::string out;
  int status;
  std::vector<std::string> files;  // in the folder after the run, sorted
};

// Each case gets its own temporary folder, so no file carries over to the next. The checks are
// EXPECT, so a failing case does not hide those after it, and SCOPED_TRACE puts the case's name
// into the message.
void RunCases(const std::vector<LoadCase>& cases) {
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    c.setup(dir);
    RunResult r = RunProgram(dir, c.args);
    EXPECT_EQ(r.out, c.out) << r;
    EXPECT_EQ(r.status, c.status) << r;
    // This holds for the runs that end with 1 as well: the messages about absent or empty level
    // files go to standard output, as part of the trace.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ListFiles(dir), c.files);
  }
}

// Turns a builder into a setup step. The builder is captured by value, so the function keeps its
// own copy and does not depend on the object it was made from.
std::function<void(const fs::path&)> Writes(const LevelBuilder& b) {
  return [b](const fs::path& dir) { b.WriteTo(dir); };
}

// 12 is the highest version that does without level.geom and 13 the lowest that needs it; the
// cases use the pair to turn the reading of that file off or on.
const std::string kVersion12 = ChunkLines(1, 0, 4) + "  level version = 0x0000000C\n";
const std::string kVersion13 = ChunkLines(1, 0, 4) + "  level version = 0x0000000D\n";

// level is opened first, and its version then decides about level.geom: above 12 that file must
// exist and hold something, otherwise it is left unread even when it is there. level.cform comes
// last and may be absent. A run that stops at one file prints nothing about the next and leaves no
// model.
TEST(LoadSequence, FindsItsFilesByTheirFixedNames) {
  const std::vector<std::string> level_only = {"level"};
  // The listings are compared in sorted order, so they have to be written sorted here; 'level'
  // comes before the longer names that begin with it.
  const std::vector<std::string> level_geom = {"level", "level.geom"};
  const std::vector<std::string> level_cform = {"level", "level.cform"};
  // Version -1 prints as 0xFFFFFFFF but is compared as a signed number, so it is not above 12 and
  // level.geom stays unread; its 'unsupported version' line is a warning, hence status 2. 1000
  // (0x3E8) is above 12 and needs the file. With two version chunks, 13 and then 12, the later one
  // counts, and with none level.geom is not read.
  RunCases({
      {"missing_level", [](const fs::path&) {}, {"8"}, kBanner + kNoLevel, 1, {}},
      {"missing_level_in_a_conversion_mode",
       [](const fs::path&) {},
       {"0", "out.ogf"},
       kBanner + kNoLevel,
       1,
       {}},
      {"missing_level_beside_the_other_two",
       [](const fs::path& dir) {
         // An empty level.geom would be an error of its own if the run got that far; the expected
         // trace ends at the level instead.
         WriteFile(dir / "level.geom", {});
         WriteFile(dir / "level.cform", EncodeCform({}));
       },
       {"8"},
       kBanner + kNoLevel,
       1,
       {"level.cform", "level.geom"}},
      {"level_is_a_folder",
       [](const fs::path& dir) { fs::create_directory(dir / "level"); },
       {"8"},
       kBanner + kNoLevel,
       1,
       level_only},
      {"level_geom_is_a_folder",
       [](const fs::path& dir) {
         // The level has to be whole so that the run gets as far as level.geom, where a folder of
         // that name counts the same as no file.
         LevelBuilder().Version(13).WriteTo(dir);
         fs::create_directory(dir / "level.geom");
       },
       {"8"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kNoGeom,
       1,
       level_geom},
      {"level_of_length_0", Writes(LevelBuilder()), {"8"}, kBanner + kEmptyLevel, 1, level_only},
      {"level_of_length_0_writes_nothing",
       Writes(LevelBuilder()),
       {"0", "out.ogf"},
       kBanner + kEmptyLevel,
       1,
       level_only},
      {"version_12_leaves_level_geom_unread",
       Writes(LevelBuilder().Version(12).GeomChunk(8, {1})),
       {"8"},
       kBanner + kLevelStart + kVersion12 + kLoadingOk,
       0,
       level_geom},
      {"version_13_reads_level_geom",
       Writes(LevelBuilder().Version(13).GeomChunk(8, {1, 2, 3}).GeomChunk(14, {})),
       {"8"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kGeomStart + ChunkLines(8, 0, 3) +
           ChunkLines(14, 0, 0) + kLoadingOk,
       0,
       level_geom},
      {"level_geom_of_length_0",
       Writes(LevelBuilder().Version(1000).EmptyGeom()),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0, 4) + "  level version = 0x000003E8\n" + kLoadingOk +
           kEmptyGeom,
       1,
       level_geom},
      {"level_geom_of_length_0_writes_nothing",
       Writes(LevelBuilder().Version(13).EmptyGeom()),
       {"0", "out.ogf"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kEmptyGeom,
       1,
       level_geom},
      {"level_geom_of_length_0_unread_at_version_12",
       Writes(LevelBuilder().Version(12).EmptyGeom()),
       {"8"},
       kBanner + kLevelStart + kVersion12 + kLoadingOk,
       0,
       level_geom},
      {"version_13_without_level_geom_stops_after_the_whole_level_trace",
       Writes(LevelBuilder().Version(13).Shaders({"a/b"}).Chunk(12, {}).Cform({})),
       {"8"},
       kBanner + kLevelStart + kVersion13 + ChunkLines(2, 0, 9) +
           "  textures = 2\n   [1]: s,t,lmap0,lmap1 'a/b'\n" + ChunkLines(12, 0, 0) +
           "unknown lev_blk = 12\n" + kLoadingOk + kNoGeom,
       1,
       level_cform},
      {"version_13_without_level_geom_stops_a_conversion",
       Writes(LevelBuilder().Version(13).Shaders({"a/b"}).Cform({})),
       {"7", "out.ogf"},
       kBanner + kLevelStart + kVersion13 + ChunkLines(2, 0, 9) + "  textures = 2\n" + kLoadingOk +
           kNoGeom,
       1,
       level_cform},
      {"negative_version_is_not_above_12",
       Writes(LevelBuilder().Version(-1).GeomChunk(8, {1})),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0, 4) +
           "  level version = 0xFFFFFFFF\nunsupported version :(\n" + kLoadingOk,
       2,
       level_geom},
      {"no_version_chunk_reads_no_level_geom",
       Writes(LevelBuilder().Chunk(4, {}).GeomChunk(8, {1})),
       {"8"},
       kBanner + kLevelStart + ChunkLines(4, 0, 0) + kLoadingOk,
       0,
       level_geom},
      {"the_last_version_chunk_decides",
       Writes(LevelBuilder().Version(13).Version(12).GeomChunk(8, {1})),
       {"8"},
       kBanner + kLevelStart + kVersion13 + kVersion12 + kLoadingOk,
       0,
       level_geom},
      {"a_version_chunk_in_level_geom_is_decoded",
       Writes(LevelBuilder().Version(13).GeomChunk(1, EncodeVersion(9))),
       {"8"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kGeomStart + ChunkLines(1, 0, 4) +
           "  level version = 0x00000009\nunsupported version :(\n" + kLoadingOk,
       2,
       level_geom},
  });
}

// Files unpacked under names in another letter case are read when their own name is missing and
// exactly one name of the folder matches; the trace names them as always.
TEST(LoadSequence, FindsItsFilesInAnyLetterCase) {
  const LevelBuilder v12 = LevelBuilder().Version(12);
  const LevelBuilder v13 = LevelBuilder().Version(13).GeomChunk(8, {1, 2, 3});
  // Cform is given no counts here, hence 0 vertices and 0 faces, and the version 4 is the
  // builder's default.
  const std::string cform_lines = kCformStart + " version 0x00000004, verts 0 faces 0,\n" +
                                  " bb(1.000000,2.000000,3.000000)-(4.000000,5.000000,6.000000)\n" +
                                  kLoadingOk;
  // Makes a setup that writes the given bytes under the given names, where the builder's WriteTo
  // uses the fixed ones. Some cases put names into one folder that differ only in letter case, so
  // they need a file system that tells such names apart.
  auto named = [](std::vector<std::pair<std::string, std::vector<uint8_t>>> files) {
    return [files](const fs::path& dir) {
      for (const auto& [name, bytes] : files) WriteFile(dir / name, bytes);
    };
  };
  const std::vector<uint8_t> cform = LevelBuilder().Cform({1, 2, 3, 4, 5, 6}).CformBytes();
  // In 'own_name_first' the other file is empty, so picking it would print kEmptyLevel and end
  // with 1. Two inexact matches count as none, which gives kNoLevel rather than a choice between
  // them. The listings put capitals first, since 'L' sorts before 'l' and 'E' before 'e'.
  RunCases({
      {"upper_case_level",
       named({{"LEVEL", v12.LevelBytes()}}),
       {"8"},
       kBanner + kLevelStart + kVersion12 + kLoadingOk,
       0,
       {"LEVEL"}},
      {"mixed_case_geom_and_cform",
       named(
           {{"Level", v13.LevelBytes()}, {"Level.Geom", v13.GeomBytes()}, {"LEVEL.CFORM", cform}}),
       {"8"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kGeomStart + ChunkLines(8, 0, 3) +
           kLoadingOk + cform_lines,
       0,
       {"LEVEL.CFORM", "Level", "Level.Geom"}},
      {"own_name_first",
       named({{"level", v12.LevelBytes()}, {"LEVEL", {}}}),
       {"8"},
       kBanner + kLevelStart + kVersion12 + kLoadingOk,
       0,
       {"LEVEL", "level"}},
      {"two_matches_are_none",
       named({{"LEVEL", v12.LevelBytes()}, {"Level", v12.LevelBytes()}}),
       {"8"},
       kBanner + kNoLevel,
       1,
       {"LEVEL", "Level"}},
      {"a_folder_does_not_match",
       [&](const fs::path& dir) {
         // The folder matches by name only. Were it counted, there would be two matches and the
         // run would end with kNoLevel; as it is, 'Level' is the one match and gets read. The
         // capture by reference holds because RunCases calls the setup before the test returns.
         fs::create_directory(dir / "LEVEL");
         WriteFile(dir / "Level", v12.LevelBytes());
       },
       {"8"},
       kBanner + kLevelStart + kVersion12 + kLoadingOk,
       0,
       {"LEVEL", "Level"}},
      {"empty_under_another_case",
       named({{"LEVEL", {}}}),
       {"8"},
       kBanner + kEmptyLevel,
       1,
       {"LEVEL"}},
  });
}

// The 36 bytes of the header are 12 for the version and the two counts and 24 for the six floats
// of the box; bytes after them are ignored. Having no file is normal, prints nothing and ends with
// 0, while a file one byte too short gives a warning and status 2.
TEST(LoadSequence, CformHeaderLineAndItsAbsence) {
  // Version 12 keeps level.geom out of the run, so the lines after this prefix come from
  // level.cform and, in a conversion, from the writer.
  const std::string start = kBanner + kLevelStart + kVersion12 + kLoadingOk;
  const std::vector<std::string> files = {"level", "level.cform"};
  // The version prints as hexadecimal and the counts as signed numbers, so a vertex count of -1
  // shows as -1. Box values such as 0.5 and 100.0625 are exact in a float and print without
  // rounding.
  RunCases({
      {"absent", Writes(LevelBuilder().Version(12)), {"8"}, start, 0, {"level"}},
      {"header",
       Writes(LevelBuilder().Version(12).Cform({0.5f, -0.25f, 1e6f, 2, 3.125f, 100.0625f}, -1, 7,
                                               0xDEADBEEF)),
       {"8"},
       start + kCformStart +
           " version 0xDEADBEEF, verts -1 faces 7,\n"
           " bb(0.500000,-0.250000,1000000.000000)-(2.000000,3.125000,100.062500)\n" +
           kLoadingOk,
       0,
       files},
      {"only_the_header_is_read",
       Writes(LevelBuilder()
                  .Version(12)
                  .Cform({1, 2, 3, 4, 5, 6}, 8, 9, 4)
                  .CformExtra(Bytes(1000, 0xFF))),
       {"8"},
       start + kCformStart +
           " version 0x00000004, verts 8 faces 9,\n"
           " bb(1.000000,2.000000,3.000000)-(4.000000,5.000000,6.000000)\n" +
           kLoadingOk,
       0,
       files},
      {"shorter_than_36_bytes",
       Writes(LevelBuilder().Version(12).Cform({1, 2, 3, 4, 5, 6}).CformLength(35)),
       {"8"},
       start + kCformStart + "!!! level.cform: 35 bytes are too few for its 36-byte header\n" +
           kLoadingOk,
       2,
       files},
      {"empty",
       Writes(LevelBuilder().Version(12).CformRaw({})),
       {"8"},
       start + kCformStart + "!!! level.cform: 0 bytes are too few for its 36-byte header\n" +
           kLoadingOk,
       2,
       files},
      {"lines_come_in_conversion_modes_too",
       Writes(LevelBuilder().Version(12).Cform({1, 2, 3, 4, 5, 6}, 8, 9, 4)),
       {"0", "out.ogf"},
       start + kCformStart +
           " version 0x00000004, verts 8 faces 9,\n"
           " bb(1.000000,2.000000,3.000000)-(4.000000,5.000000,6.000000)\n" +
           kLoadingOk + EmptyNormalConversion("out.ogf"),
       0,
       {"level", "level.cform", "out.ogf"}},
  });
}

// Follows the box from the level.cform header to the root header of the written model. Without the
// file the box is all zeros. A header of 35 bytes gives the same zeros, so a short header is
// dropped whole rather than used as far as it goes.
TEST(LoadSequence, LevelBoxFromCformGoesIntoTheModel) {
  struct Case {
    const char* name;
    // Adds level.cform to the builder, or leaves the builder alone for the case without that file.
    std::function<void(LevelBuilder&)> cform;
    std::vector<float> box;
    int status;  // 2: the short header is a warning
  };
  const Case cases[] = {
      {"header",
       [](LevelBuilder& b) {
         b.Cform({-1, -2, -3, 4, 5, 6});
       },
       {-1, -2, -3, 4, 5, 6},
       0},
      {"longer_file",
       [](LevelBuilder& b) {
         b.Cform({-1, -2, -3, 4, 5, 6}).CformExtra({1, 2});
       },
       {-1, -2, -3, 4, 5, 6},
       0},
      {"absent", [](LevelBuilder&) {}, {0, 0, 0, 0, 0, 0}, 0},
      {"shorter_than_36_bytes",
       [](LevelBuilder& b) {
         b.Cform({-1, -2, -3, 4, 5, 6}).CformLength(35);
       },
       {0, 0, 0, 0, 0, 0},
       2},
  };
  for (const Case& c : cases) {
    // One normal and one optimized conversion, so that the box is checked in the model of each.
    for (const char* mode : {"0", "1"}) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + mode);
      TempFolder dir;
      LevelBuilder b;
      b.Version(12);
      c.cform(b);
      b.WriteTo(dir);
      RunResult r = RunProgram(dir, {mode, "out.ogf"});
      ASSERT_EQ(r.status, c.status) << r;
      std::vector<uint8_t> model = ReadFile(dir / "out.ogf");
      // A wrong size has to stop the test here, because the copy below reads bytes 12 to 35 of the
      // model.
      ASSERT_EQ(model.size(), kEmptyModelSize);
      std::vector<float> box(6);
      // 12 skips the 8-byte chunk header and the 4 bytes of format version, visual type and shader
      // id; 24 is the size of six floats.
      std::memcpy(box.data(), model.data() + 12, 24);
      EXPECT_EQ(box, c.box);
    }
  }
}

// The word is compared as a whole, not tested for its top bit: 0x8001 has that bit set and is
// still decoded, like 0 and 0x0001. A chunk marked 0x8000 is stepped over by its size and leaves a
// line beginning with ERR:, which makes the status 2.
TEST(LoadSequence, CompressionWordOnlyMarksChunksWhenItIs0x8000) {
  // One crown record of 18 bytes, put after the chunk under test. Its lines come out right only if
  // the reader arrives exactly at the next chunk header, whether it decoded the chunk before or
  // skipped it.
  const Bytes crown = EncodeCrowns({{{1, 2, 3}, 4, 5}});
  const std::string crown_lines =
      ChunkLines(7, 0, 18) +
      "  crowns = 1\n  crown[0]: pos(1.000000,2.000000,3.000000) 4.000000 5\n";
  const Object object = Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1);
  // The object's 84 bytes are its two inner chunks, 24 and 44, with a header of 8 each; 8 more for
  // the object's own header make the 92 of the chunk around it. The 68 in the last line counts the
  // two payloads without their headers.
  const std::string object_lines =
      "  [ OBJECT#0000 ] size 84\n"
      "   chunk = 0x15, size = 24\n"
      "    OGF4_GCONTAINER: (v:#0,0,3) (i:#0,0,3), size = 24\n"
      "   chunk = 0x01, size = 44\n"
      "    MT4_HEAD: type 0x00 sh_id 1 bs.c(0.000000,0.000000,0.000000), size = 44\n"
      "    object completed (forced EOO [84 - 68 = 16])\n";
  // Skipped visuals leave no object behind, so the conversion writes a model without children and
  // ends with 2. The version chunks marked 0x8001 and 0x0001 are decoded and set 13, after which
  // the run ends with 1 for want of level.geom; that ending shows the version was taken.
  RunCases({
      {"visuals",
       Writes(LevelBuilder().Visuals({object}).Chunk(7, crown)),
       {"8"},
       kBanner + kLevelStart + ChunkLines(3, 0, 92) + object_lines + crown_lines + kLoadingOk,
       0,
       {"level"}},
      {"compressed_visuals_are_skipped_whole",
       Writes(LevelBuilder().Visuals({object}).LastCompress(0x8000).Chunk(7, crown)),
       {"8"},
       kBanner + kLevelStart + ChunkLines(3, 0x8000, 92) + "ERR: compressed block.\n" +
           crown_lines + kLoadingOk,
       2,
       {"level"}},
      {"compressed_visuals_in_a_conversion_mode",
       Writes(LevelBuilder().Visuals({object}).LastCompress(0x8000)),
       {"0", "out.ogf"},
       kBanner + kLevelStart + ChunkLines(3, 0x8000, 92) + "ERR: compressed block.\n" + kLoadingOk +
           EmptyNormalConversion("out.ogf"),
       2,
       {"level", "out.ogf"}},
      {"compress_0x8001_visuals_are_decoded",
       Writes(LevelBuilder().Visuals({object}).LastCompress(0x8001).Chunk(7, crown)),
       {"8"},
       kBanner + kLevelStart + ChunkLines(3, 0x8001, 92) + object_lines + crown_lines + kLoadingOk,
       0,
       {"level"}},
      // A compressed version chunk sets no version, so level.geom is not needed.
      {"compressed_version_chunk",
       Writes(LevelBuilder().Version(13).LastCompress(0x8000).Chunk(7, crown)),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0x8000, 4) + "ERR: compressed block.\n" + crown_lines +
           kLoadingOk,
       2,
       {"level"}},
      {"compress_0x8001_version_chunk",
       Writes(LevelBuilder().Version(13).LastCompress(0x8001)),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0x8001, 4) + "  level version = 0x0000000D\n" +
           kLoadingOk + kNoGeom,
       1,
       {"level"}},
      {"compress_0x0001_version_chunk",
       Writes(LevelBuilder().Version(13).LastCompress(0x0001)),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0x0001, 4) + "  level version = 0x0000000D\n" +
           kLoadingOk + kNoGeom,
       1,
       {"level"}},
      {"compressed_chunk_in_level_geom",
       Writes(LevelBuilder()
                  .Version(13)
                  .GeomChunk(10, EncodeIndexBuffers({IBlock({1, 2, 3})}))
                  .LastCompress(0x8000)
                  .GeomChunk(8, {})),
       {"8"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kGeomStart + ChunkLines(10, 0x8000, 14) +
           "ERR: compressed block.\n" + ChunkLines(8, 0, 0) + kLoadingOk,
       2,
       {"level", "level.geom"}},
  });
}

// Types the loader does not decode fall into two groups: 4, 5, 8, 14 and 255 are passed over in
// silence, while 0, 12, 13, 15, 254 and 256 get an 'unknown lev_blk' line. That line is no
// warning, so the status stays 0.
TEST(LoadSequence, SkippedAndUnknownChunkTypes) {
  LevelBuilder b;
  b.Version(12);
  // Each payload is type % 4 bytes long, so the sizes vary from 0 to 3: 255 gives 3 and 256 gives
  // 0. The trace must name 256 as such, which shows that the type is not cut to its low byte.
  for (uint16_t type : {0, 4, 5, 8, 12, 13, 14, 15, 254, 255, 256})
    b.Chunk(type, Bytes(type % 4, 0x5A));
  // One byte less than a crown record: the number of crowns is rounded down to 0, and no warning
  // is given.
  b.Chunk(7, Bytes(17, 0));
  std::string want = kBanner + kLevelStart + kVersion12 + ChunkLines(0, 0, 0) +
                     "unknown lev_blk = 0\n" + ChunkLines(4, 0, 0) + ChunkLines(5, 0, 1) +
                     ChunkLines(8, 0, 0) + ChunkLines(12, 0, 0) + "unknown lev_blk = 12\n" +
                     ChunkLines(13, 0, 1) + "unknown lev_blk = 13\n" + ChunkLines(14, 0, 2) +
                     ChunkLines(15, 0, 3) + "unknown lev_blk = 15\n" + ChunkLines(254, 0, 2) +
                     "unknown lev_blk = 254\n" + ChunkLines(255, 0, 3) + ChunkLines(256, 0, 0) +
                     "unknown lev_blk = 256\n" + ChunkLines(7, 0, 17) + "  crowns = 0\n" +
                     kLoadingOk;
  RunCases({{"dump", Writes(b), {"8"}, want, 0, {"level"}}});
}

// What types 9 and 10 hold depends on the version known when the chunk is met. After version 11 or
// 12, type 9 holds indices, and after 12 type 10 is shown to hold vertices; with 9 and 13 it is
// the reverse. A chunk ahead of the version chunk is read unswapped, so the order within the file
// matters.
TEST(LoadSequence, VersionsTenToTwelveSwapTheBufferChunkTypes) {
  // The block counts 4 vertices under an empty declaration, so the payload is only 16 bytes long.
  // The index payload has 20, which tells the two apart in the trace.
  const Bytes vertices = EncodeVertexBuffers({VBlock(Decl{}).Count(4)});
  // Six indices make two faces, and 8 bytes plus 2 for each index make 20.
  const Bytes indices = EncodeIndexBuffers({IBlock({0, 1, 2, 0, 2, 3})});
  const std::string vertex_lines = "  numvblocks = 1\n    vBlock[0]\n    tot_vert_blks: 4\n";
  const std::string index_lines =
      "  numiblocks = 1\n  iBlock[0]: '2 faces, 6 indexes'\n  totals: '2 faces, 6 indexes'\n";
  // The names give the type number and the content separately, because either content can come
  // under either number.
  const std::string type9_of_vertices = ChunkLines(9, 0, 16);
  const std::string type10_of_vertices = ChunkLines(10, 0, 16);
  const std::string type9_of_indices = ChunkLines(9, 0, 20);
  const std::string type10_of_indices = ChunkLines(10, 0, 20);
  RunCases({
      {"version_12_reads_9_as_indices_and_10_as_vertices",
       Writes(LevelBuilder().Version(12).Chunk(9, indices).Chunk(10, vertices)),
       {"8"},
       kBanner + kLevelStart + kVersion12 + type9_of_indices + index_lines + type10_of_vertices +
           vertex_lines + kLoadingOk,
       0,
       {"level"}},
      {"version_9_does_not_swap",
       Writes(LevelBuilder().Version(9).Chunk(9, vertices).Chunk(10, indices)),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0, 4) +
           "  level version = 0x00000009\nunsupported version :(\n" + type9_of_vertices +
           vertex_lines + type10_of_indices + index_lines + kLoadingOk,
       2,
       {"level"}},
      {"version_13_does_not_swap",
       Writes(LevelBuilder().Version(13).GeomChunk(9, vertices).GeomChunk(10, indices)),
       {"8"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kGeomStart + type9_of_vertices +
           vertex_lines + type10_of_indices + index_lines + kLoadingOk,
       0,
       {"level", "level.geom"}},
      {"chunks_ahead_of_the_version_chunk_are_not_swapped",
       Writes(LevelBuilder().Chunk(9, vertices).Version(11).Chunk(9, indices)),
       {"8"},
       kBanner + kLevelStart + type9_of_vertices + vertex_lines + ChunkLines(1, 0, 4) +
           "  level version = 0x0000000B\n" + type9_of_indices + index_lines + kLoadingOk,
       0,
       {"level"}},
  });
}

// Damage ends the chunk loop or costs only the chunk it is in: the 'loading OK' line still comes,
// and so do the lines of the files after it. Each case leaves at least one line beginning with
// !!!, which is why they all end with 2.
TEST(LoadSequence, DamagedContainersEndTheLoopSafely) {
  // A light record takes 108 bytes, and the 50 after it bring the payload to 158. The case that
  // claims 216 bytes, enough for two lights, gets one out of the 158 present; the incomplete
  // second is not listed.
  const Bytes light = EncodeLights({{1, 2, {3, 4, 5}, {6, 7, 8}}}, Bytes(50, 0x33));
  const std::string light_line =
      "  light[0]:1:2 pos(3.000000,4.000000,5.000000) rot(6.000000,7.000000,8.000000)\n";
  // Offsets count from the start of the file: a version chunk takes 8 + 4 bytes, so the next
  // begins at 12. A size beyond the end is cut to what is left, with the claim in the header line
  // and the cut size in the decode line; 0xFFFFFFFF goes the same way, as an unsigned number. A
  // version chunk whose size says 2 puts the next header at 8 + 2 = 10, where only 2 bytes remain.
  RunCases({
      {"cut_chunk_header",
       Writes(LevelBuilder().Version(12).RawBytes({1, 0, 0}).Cform({})),
       {"8"},
       kBanner + kLevelStart + kVersion12 +
           "!!! level: 3 bytes at offset 12 are too few for a chunk header\n" + kLoadingOk +
           kCformStart +
           " version 0x00000004, verts 0 faces 0,\n"
           " bb(0.000000,0.000000,0.000000)-(0.000000,0.000000,0.000000)\n" +
           kLoadingOk,
       2,
       {"level", "level.cform"}},
      {"cut_chunk_header_of_7_bytes_in_level_geom",
       Writes(LevelBuilder().Version(13).GeomChunk(8, {1}).GeomRawBytes({1, 2, 3, 4, 5, 6, 7})),
       {"8"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kGeomStart + ChunkLines(8, 0, 1) +
           "!!! level.geom: 7 bytes at offset 9 are too few for a chunk header\n" + kLoadingOk,
       2,
       {"level", "level.geom"}},
      {"size_past_the_end_decodes_what_is_there",
       Writes(LevelBuilder().Version(12).Lights({}, light).LastSize(216)),
       {"8"},
       kBanner + kLevelStart + kVersion12 + ChunkHeaderLine(6, 0, 216) +
           "!!! level: chunk at offset 12 claims 216 bytes, only 158 are left\n" +
           DecodeEntryLine(6, 158) + light_line + kLoadingOk,
       2,
       {"level"}},
      {"size_of_minus_1",
       Writes(LevelBuilder().Chunk(4, {1, 2, 3}).LastSize(0xFFFFFFFF)),
       {"8"},
       kBanner + kLevelStart + ChunkHeaderLine(4, 0, 0xFFFFFFFF) +
           "!!! level: chunk at offset 0 claims 4294967295 bytes, only 3 are left\n" +
           DecodeEntryLine(4, 3) + kLoadingOk,
       2,
       {"level"}},
      {"size_past_the_end_of_level_geom",
       Writes(LevelBuilder().Version(13).GeomChunk(8, {1, 2}).LastSize(10).Cform({})),
       {"0", "out.ogf"},
       kBanner + kLevelStart + kVersion13 + kLoadingOk + kGeomStart + ChunkHeaderLine(8, 0, 10) +
           "!!! level.geom: chunk at offset 0 claims 10 bytes, only 2 are left\n" +
           DecodeEntryLine(8, 2) + kLoadingOk + kCformStart +
           " version 0x00000004, verts 0 faces 0,\n"
           " bb(0.000000,0.000000,0.000000)-(0.000000,0.000000,0.000000)\n" +
           kLoadingOk + EmptyNormalConversion("out.ogf"),
       2,
       {"level", "level.cform", "level.geom", "out.ogf"}},
      // A size short of the payload: the bytes after it are read as the next header.
      {"size_short_of_the_payload",
       Writes(LevelBuilder().Version(12).LastSize(2)),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0, 2) +
           "!!! version chunk of 2 bytes, expected 4\n"
           "!!! level: 2 bytes at offset 10 are too few for a chunk header\n" +
           kLoadingOk,
       2,
       {"level"}},
      {"version_chunk_of_3_bytes_sets_no_version",
       Writes(LevelBuilder().VersionRaw({13, 0, 0}).GeomChunk(8, {})),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0, 3) + "!!! version chunk of 3 bytes, expected 4\n" +
           kLoadingOk,
       2,
       {"level", "level.geom"}},
      {"version_chunk_of_6_bytes_is_read_by_its_first_4",
       Writes(LevelBuilder().VersionRaw({13, 0, 0, 0, 0xFF, 0xFF}).Chunk(8, {}).GeomChunk(8, {})),
       {"8"},
       kBanner + kLevelStart + ChunkLines(1, 0, 6) +
           "!!! version chunk of 6 bytes, expected 4\n"
           "  level version = 0x0000000D\n" +
           ChunkLines(8, 0, 0) + kLoadingOk + kGeomStart + ChunkLines(8, 0, 0) + kLoadingOk,
       2,
       {"level", "level.geom"}},
      {"shader_table_of_2_bytes",
       Writes(LevelBuilder().Version(12).Chunk(2, {5, 0}).Chunk(8, {})),
       {"8"},
       kBanner + kLevelStart + kVersion12 + ChunkLines(2, 0, 2) +
           "!!! shader table of 2 bytes has no entry count\n" + ChunkLines(8, 0, 0) + kLoadingOk,
       2,
       {"level"}},
      {"shader_entry_without_slash_and_too_few_entries",
       Writes(LevelBuilder().Version(12).Shaders({"plain"}, 3)),
       {"8"},
       kBanner + kLevelStart + kVersion12 + ChunkLines(2, 0, 11) +
           "  textures = 3\n"
           "   [1]: s,t,lmap0,lmap1 'plain'\n"
           "!!! shader table entry 1 has no '/'\n"
           "!!! shader table ends after 1 of 2 entries\n" +
           kLoadingOk,
       2,
       {"level"}},
  });
}

}  // namespace
