// The command line, end to end: the usage, the mode number as atoi reads it, the destination.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/fixtures.h"
#include "app/version.h"
#include "levelkit/level_builder.h"
#include "support/test_support.h"

namespace {

using namespace morvane::test;
namespace fs = std::filesystem;

// Version 12 (so no level.geom), one shader entry, and a level.cform header.
void WriteSmallLevel(const fs::path& dir) {
  // The six box values differ from each other, and so do the counts 10 and 20, so a field taken
  // from the wrong place shows in the trace or in the model's box.
  levelkit::LevelBuilder()
      .Version(12)
      .Shaders({"sh/tex"})
      .Cform({-1, -2, -3, 4, 5, 6}, 10, 20)
      .WriteTo(dir);
}

// Its loading trace; the entry line of the shader table comes only in the dump modes.
std::string SmallLevelTrace(bool dump) {
  // The shader table's 12 bytes are 4 for the count, 1 for entry 0 and 7 for 'sh/tex' with its
  // terminator. Entry 0 is counted but not listed, hence textures = 2 with a single line, numbered
  // [1].
  return kLevelStart + ChunkLines(1, 0, 4) + "  level version = 0x0000000C\n" +
         ChunkLines(2, 0, 12) + "  textures = 2\n" +
         (dump ? "   [1]: s,t,lmap0,lmap1 'sh/tex'\n" : "") + kLoadingOk + kCformStart +
         " version 0x00000004, verts 10 faces 20,\n"
         " bb(-1.000000,-2.000000,-3.000000)-(4.000000,5.000000,6.000000)\n" +
         kLoadingOk;
}

// The root header's bounding box of a written model file (after the 8-byte chunk header and the
// format version, visual type and shader id).
std::vector<float> RootBox(const std::vector<uint8_t>& file) {
  // The box stays all zeros when the file is shorter than the 36 bytes needed (12 before the box,
  // 24 for six floats), so a truncated model fails the comparison instead of being read past its
  // end.
  std::vector<float> box(6);
  if (file.size() >= 36) std::memcpy(box.data(), file.data() + 12, 24);
  return box;
}

// The switch in the first test turns each value into the expected output, error text, exit status
// and folder listing. kUsage and kHelp both print the usage, but the first ends with 1, the second
// with 0 and the list of exit statuses.
enum class Outcome {
  kUsage,
  kHelp,
  kVersion,
  kUnknownOption,
  kNoDestination,
  kDump,
  kNormal,
  kOptimized
};

// args holds what follows the program's name: the mode word or option, then the destination. A
// kUnknownOption row must have the first, and a kNormal or kOptimized row the second, since the
// switch indexes them without a check.
struct ModeCase {
  const char* name;
  std::vector<std::string> args;
  Outcome outcome;
};

// Bit 3 of the low byte selects a dump and wins over the rest; otherwise bit 0 selects the
// optimized conversion. So 263 is 256 + 7 and converts optimized, 264 is 256 + 8 and dumps, and -1
// leaves 255, a dump. A number beyond long becomes the largest long, with low byte 255, or the
// smallest, with low byte 0.
TEST(CommandLine, ModeNumberIsReadAsAtoiAndOnlyItsLowByteCounts) {
  // A leading dash does not by itself make an option: -1 and -248 go through as numbers, and a
  // lone dash or '- 9' reads as 0. Only the first argument can be an option, so '8 --help' is a
  // dump.
  const ModeCase cases[] = {
      {"no_arguments", {}, Outcome::kUsage},
      {"help", {"--help"}, Outcome::kHelp},
      {"help_short", {"-h", "out.ogf"}, Outcome::kHelp},
      {"version", {"--version"}, Outcome::kVersion},
      {"version_ignores_what_follows", {"--version", "out.ogf"}, Outcome::kVersion},
      {"other_long_option", {"--helpme", "out.ogf"}, Outcome::kUnknownOption},
      {"other_short_option", {"-x"}, Outcome::kUnknownOption},
      {"capital_short_option", {"-V", "out.ogf"}, Outcome::kUnknownOption},
      {"two_dashes_alone", {"--", "8"}, Outcome::kUnknownOption},
      {"dash_alone_reads_0", {"-", "out.ogf"}, Outcome::kNormal},
      {"help_as_the_second_argument_is_a_name", {"8", "--help"}, Outcome::kDump},
      {"mode_0", {"0", "out.ogf"}, Outcome::kNormal},
      {"mode_0_needs_a_destination", {"0"}, Outcome::kNoDestination},
      {"mode_7", {"7", "out.ogf"}, Outcome::kOptimized},
      {"mode_7_needs_a_destination", {"7"}, Outcome::kNoDestination},
      {"mode_8", {"8"}, Outcome::kDump},
      {"mode_8_ignores_a_destination", {"8", "out.ogf"}, Outcome::kDump},
      {"mode_15", {"15"}, Outcome::kDump},
      {"mode_255", {"255", "out.ogf"}, Outcome::kDump},
      {"mode_256_is_mode_0", {"256", "out.ogf"}, Outcome::kNormal},
      {"mode_256_needs_a_destination", {"256"}, Outcome::kNoDestination},
      {"mode_263_is_mode_7", {"263", "out.ogf"}, Outcome::kOptimized},
      {"mode_264_is_mode_8", {"264"}, Outcome::kDump},
      {"minus_1_is_a_dump_mode", {"-1"}, Outcome::kDump},
      {"minus_248_is_mode_8", {"-248"}, Outcome::kDump},
      {"minus_255_is_mode_1", {"-255", "out.ogf"}, Outcome::kOptimized},
      {"minus_256_is_mode_0", {"-256"}, Outcome::kNoDestination},
      {"word_abc_is_mode_0", {"abc", "out.ogf"}, Outcome::kNormal},
      {"word_abc_needs_a_destination", {"abc"}, Outcome::kNoDestination},
      {"empty_word_is_mode_0", {"", "out.ogf"}, Outcome::kNormal},
      {"leading_blanks_and_plus", {" \t +8"}, Outcome::kDump},
      {"leading_blanks_and_plus_conversion", {"  +5", "out.ogf"}, Outcome::kOptimized},
      {"trailing_junk_4x", {"4x", "out.ogf"}, Outcome::kNormal},
      {"trailing_junk_7x", {"7x", "out.ogf"}, Outcome::kOptimized},
      {"trailing_junk_9x", {"9x"}, Outcome::kDump},
      {"trailing_blank_12", {"12 "}, Outcome::kDump},
      {"hex_prefix_reads_0", {"0x9", "out.ogf"}, Outcome::kNormal},
      {"blank_after_sign_reads_0", {"- 9", "out.ogf"}, Outcome::kNormal},
      {"sign_alone_reads_0", {"+", "out.ogf"}, Outcome::kNormal},
      {"beyond_long_saturates_to_low_byte_255", {"99999999999999999999"}, Outcome::kDump},
      {"beyond_long_negative_saturates_to_low_byte_0",
       {"-99999999999999999999"},
       Outcome::kNoDestination},
      {"arguments_after_the_second_are_ignored", {"0", "out.ogf", "x.ogf", "9"}, Outcome::kNormal},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteSmallLevel(dir);
    RunResult r = RunProgram(dir, c.args);

    std::string want = kBanner;
    std::string want_err;
    // Kept in the order ListFiles gives; appending 'out.ogf' below preserves it because that name
    // sorts after both level files.
    std::vector<std::string> files = {"level", "level.cform"};
    int status = 0;
    switch (c.outcome) {
      case Outcome::kUsage:
        want += kUsage;
        status = 1;
        break;
      case Outcome::kHelp:
        want += kUsage;
        // and the exit statuses, which the usage text alone does not carry
        want +=
            "exit status:\n"
            "  0  done, and the trace holds no warning\n"
            "  2  done, but the level is damaged or unusual: the trace holds a warning (a line "
            "that\n"
            "     begins with !!!, ERR:, should not get here, unsupported version or obj ended "
            "beyond\n"
            "     limit); the model holds what could be read\n"
            "  1  not done: a wrong argument, a level file missing or empty, a destination that "
            "cannot\n"
            "     be written, or a model too big for the format; no model is written\n";
        break;
      case Outcome::kVersion:
        want = "morvane " MORVANE_VERSION "\n";  // no banner before it
        break;
      case Outcome::kUnknownOption:
        // The banner is dropped here too: standard output stays empty and the message goes to
        // standard error.
        want = "";
        want_err = "morvane: unknown option '" + c.args[0] +
                   "'\nusage: morvane < mode > [ destfile.ogf ] (morvane --help for more)\n";
        status = 1;
        break;
      case Outcome::kNoDestination:
        want += kNoDestination;
        status = 1;
        break;
      case Outcome::kDump:
        want += SmallLevelTrace(true);
        break;
      case Outcome::kNormal:
        want += SmallLevelTrace(false) + EmptyNormalConversion(c.args[1]);
        files.push_back(c.args[1]);
        break;
      case Outcome::kOptimized:
        want += SmallLevelTrace(false) + EmptyOptimizedConversion(c.args[1]);
        files.push_back(c.args[1]);
        break;
    }
    EXPECT_EQ(r.out, want) << r;
    EXPECT_EQ(r.status, status) << r;
    EXPECT_EQ(r.err, want_err);
    EXPECT_EQ(ListFiles(dir), files);
    if (c.outcome == Outcome::kNormal || c.outcome == Outcome::kOptimized) {
      std::vector<uint8_t> model = ReadFile(dir / c.args[1]);
      EXPECT_EQ(model.size(), kEmptyModelSize);
      EXPECT_EQ(RootBox(model), (std::vector<float>{-1, -2, -3, 4, 5, 6}));
    }
  }
}

// A run that completes with a warning in its trace ends with status 2, in every mode, and still
// writes what it could read; the same level undamaged ends with 0.
TEST(CommandLine, WarningsMakeStatusTwo) {
  using namespace levelkit;
  LevelBuilder whole;
  whole.Version(14)
      .Shaders({"sh/tex"})
      .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1)})
      .GeomVertexBuffers({VBlock(PlainDecl())
                              .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
                              .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
                              .Plain({0, 0, 1}, {0, 1, 0}, {0, 1})})
      .GeomIndexBuffers({IBlock({0, 1, 2})});
  // 8 dumps, 0 converts, 1 converts optimized, and 5 adds the lightmap flag to that (4 + 1).
  for (const char* mode : {"8", "0", "1", "5"}) {
    SCOPED_TRACE(mode);
    TempFolder dir;
    whole.WriteTo(dir);
    RunResult clean = RunProgram(dir, {mode, "out.ogf"});
    EXPECT_EQ(clean.status, 0) << clean;
    // level.geom cut inside its index chunk: the vertices are read, the indices are not.
    std::vector<uint8_t> geom = ReadFile(dir / "level.geom");
    // The index chunk comes last, with a payload of 14 bytes: 8, then 2 for each of three indices.
    // Taking 3 off leaves one index and half of the next, so the chunk claims more than the file
    // still has.
    geom.resize(geom.size() - 3);
    WriteFile(dir / "level.geom", geom);
    RunResult cut = RunProgram(dir, {mode, "out.ogf"});
    EXPECT_EQ(cut.status, 2) << cut;
    EXPECT_NE(cut.out.find("\n!!! level.geom: chunk at offset"), std::string::npos) << cut;
    EXPECT_EQ(cut.err, "");
    // Without its indices the only object yields no geometry, hence the two zeros, but a model
    // without children is still written over the one from the first run.
    if (std::string(mode) != "8") {
      EXPECT_NE(cut.out.find("\nwriting 'out.ogf' [v 0, i 0] OK\n"), std::string::npos) << cut;
      EXPECT_EQ(ReadFile(dir / "out.ogf").size(), kEmptyModelSize);
    }
  }
}

// The folder has no level, so a run that looked for it first would print kNoLevel instead. 3 is a
// conversion mode, which makes the lack of a destination the error.
TEST(CommandLine, UsageAndMissingDestinationComeBeforeAnyFileIsOpened) {
  TempFolder dir;  // no level at all
  RunResult r = RunProgram(dir, {});
  EXPECT_EQ(r.out, kBanner + kUsage) << r;
  EXPECT_EQ(r.status, 1);
  r = RunProgram(dir, {"3"});
  EXPECT_EQ(r.out, kBanner + kNoDestination) << r;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ListFiles(dir).empty());
}

// The name has to reach the file system and the trace unaltered: nothing is appended to 'model',
// no length limit cuts it, and the percent signs in '100%s%n%d.ogf' must not act as a printf
// format.
TEST(CommandLine, DestinationNameIsUsedUnchanged) {
  struct Case {
    const char* name;
    std::string dest;
    std::vector<std::string> folders;  // to create first, in order
  };
  // Two folders are needed because common file systems limit one path component to 255 characters:
  // 140 + 1 + 140 + 1 + 14 + 4 gives 300.
  const std::string d1(140, 'a'), d2(140, 'b');
  const Case cases[] = {
      {"255_characters", std::string(251, 'n') + ".ogf", {}},
      {"300_characters_through_folders",
       d1 + "/" + d2 + "/" + std::string(14, 'c') + ".ogf",
       {d1, d1 + "/" + d2}},
      {"blanks_and_quotes", "my model 'v2' \"final\".ogf", {}},
      {"printf_directives", "100%s%n%d.ogf", {}},
      {"no_extension", "model", {}},
      {"path_into_a_folder", "out/level.ogf", {"out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteSmallLevel(dir);
    // create_directory makes one level only, so a parent has to stand before its child in the
    // list.
    for (const std::string& f : c.folders) fs::create_directory(dir / f);
    RunResult r = RunProgram(dir, {"0", c.dest});
    EXPECT_EQ(r.out, kBanner + SmallLevelTrace(false) + EmptyNormalConversion(c.dest)) << r;
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(FileExists(dir / c.dest));
    EXPECT_EQ(ReadFile(dir / c.dest).size(), kEmptyModelSize);
    // Without folders the model lies beside level and level.cform, which makes three; otherwise
    // its folder holds the model alone.
    EXPECT_EQ(ListFiles((dir / c.dest).parent_path()).size(), c.folders.empty() ? 3u : 1u)
        << "stray files next to the model";
  }
  ASSERT_EQ(cases[1].dest.size(), 300u);
}

TEST(CommandLine, AnExistingDestinationIsReplaced) {
  TempFolder dir;
  WriteSmallLevel(dir);
  // 5000 bytes are more than the 178 of the new model, so a file opened without truncation would
  // keep its old tail and fail the size check.
  WriteFile(dir / "out.ogf", std::vector<uint8_t>(5000, 0xEE));
  RunResult r = RunProgram(dir, {"1", "out.ogf"});
  EXPECT_EQ(r.out, kBanner + SmallLevelTrace(false) + EmptyOptimizedConversion("out.ogf")) << r;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "out.ogf").size(), kEmptyModelSize);
  EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"level", "level.cform", "out.ogf"}));
}

}  // namespace
