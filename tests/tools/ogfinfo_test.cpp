// ogfinfo end to end: the listing, the check and the exit status, on hand-built model files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ogf/ogf_builder.h"
#include "tools/tool_runs.h"

namespace morvane {
namespace {

using ogftest::BuildOgf;
using ogftest::GetU32;
using ogftest::OgfBytes;
using ogftest::PutF32;
using ogftest::PutU16;
using ogftest::PutU32;
using ogftest::SmallModel;
using test::TempFolder;
using test::WriteFile;
using tooltest::Crashed;
using tooltest::RunOgfinfo;
using tooltest::RunResult;

// This is compared as a whole, so it also fixes the number format and the order of the lines. The
// totals follow from the children: 3 + 4 + 4 = 11 vertices, 3 + 6 + 6 = 15 indices and 15 / 3 = 5
// triangles. A change to SmallModel or to the listing must be matched here.
const char kSmallListing[] =
    "'small.ogf': 909 bytes\n"
    "root: format 4, type 1, shader 0\n"
    "  bbox (-10 -20 -30) - (10 20 30)\n"
    "  sphere (0 0 0) radius 0\n"
    "description: source 'test_level\\test_level.object'\n"
    "  creator '\\\\OFFICE\\level_builder' time 0\n"
    "  creator '\\\\OFFICE\\level_builder' time 0\n"
    "  creator '\\\\OFFICE\\level_builder' time 0\n"
    "children: 3\n"
    "  child 0: type 0, texture 'wall', shader 'def_shaders\\wall', v 3, i 3, bbox (0 0 0) - (1 1 "
    "0)\n"
    "  child 1: type 0, texture 'floor', shader 'def_vertex', v 4, i 6, bbox (0 2 0) - (1 2 1)\n"
    "  child 2: type 0, texture 'wall', shader 'def_shaders\\wall', v 4, i 6, bbox (0 3 0) - (1 3 "
    "1)\n"
    "totals: 3 children, 11 vertices, 15 indices, 5 triangles, 0 unused vertices\n"
    "textures: 2\n"
    "  'wall': 2 children\n"
    "  'floor': 1 child\n";

TEST(Ogfinfo, ListsASoundFile) {
  TempFolder dir;
  WriteFile(dir / "small.ogf", BuildOgf(SmallModel()).bytes);
  RunResult plain = RunOgfinfo(dir, {"small.ogf"});
  EXPECT_EQ(0, plain.status) << plain;
  EXPECT_EQ(kSmallListing, plain.out);
  RunResult checked = RunOgfinfo(dir, {"--check", "small.ogf"});
  EXPECT_EQ(0, checked.status) << checked;
  EXPECT_EQ(std::string(kSmallListing) + "check: no problems\n", checked.out);
  EXPECT_EQ("", checked.err);
  // The option may follow the file.
  EXPECT_EQ(checked.out, RunOgfinfo(dir, {"small.ogf", "--check"}).out);
}

// A model without children is valid and gives status 0. The end of the listing is searched for in
// one piece, so nothing may come between the totals, the texture count and the check result.
TEST(Ogfinfo, ListsAnEmptyModel) {
  TempFolder dir;
  WriteFile(dir / "empty.ogf", BuildOgf(ogftest::TestOgf()).bytes);
  RunResult r = RunOgfinfo(dir, {"--check", "empty.ogf"});
  EXPECT_EQ(0, r.status) << r;
  EXPECT_NE(
      std::string::npos,
      r.out.find(
          "children: 0\ntotals: 0 children, 0 vertices, 0 indices, 0 triangles, 0 unused vertices\n"
          "textures: 0\ncheck: no problems\n"))
      << r;
}

// One way to break a sound file. The patches overwrite bytes in place and leave the length alone,
// so offsets taken from an untouched build stay right, even when one entry plants several faults.
struct PlantedFault {
  const char* name;
  std::function<void(OgfBytes&)> plant;
  std::vector<std::string> lines;  // each must be printed
};

std::string At(size_t offset, const std::string& text) {
  return "!!! at byte " + std::to_string(offset) + ": " + text;
}

// Each fault goes into a fresh build of the small model, while the expected offsets come from a
// separate build that is never patched; the two must have the same layout. The lambdas hold
// references to that build's offsets, so it must outlive the table.
TEST(Ogfinfo, CheckReportsEveryPlantedFault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  OgfBytes layout = BuildOgf(SmallModel());
  const ogftest::ChildOffsets& c0 = layout.child[0];
  const ogftest::ChildOffsets& c1 = layout.child[1];
  const ogftest::ChildOffsets& c2 = layout.child[2];
  // A chunk starts with a 4-byte id and a 4-byte size that does not count those 8 bytes. The
  // message must quote the size child 2 still declares when its parent has become 4 bytes too
  // short.
  const uint32_t c2_size = GetU32(layout.bytes, c2.chunk + 4);
  // A vertices chunk takes 8 + 32 * count bytes, so 2 vertices need 72 where 3 filled 104; an
  // indices chunk takes 4 + 2 * count, so 5 indices need 14 where 6 filled 16. For a non-finite
  // value the offset reported is the start of the position, normal or texture coordinate, not that
  // of the bad float: in child 2 the float at + 8 is hit, but + 0 is reported.
  const PlantedFault faults[] = {
      {"wrong vertices chunk size",
       [&](OgfBytes& b) {
         // The chunk holds 8 + 4 * 32 = 136 bytes and now claims 168. What is left in the child is
         // those 136 plus the whole index chunk, 8 + 4 + 6 * 2 = 24, hence 160.
         PutU32(b.bytes, c1.vertices + 4, GetU32(b.bytes, c1.vertices + 4) + 32);
       },
       {At(c1.vertices, "child 1: chunk 3 declares 168 bytes but only 160 are left")}},
      {"wrong vertex count",
       [&](OgfBytes& b) { PutU32(b.bytes, c0.vertices + 12, 2); },
       {At(c0.vertices, "child 0: vertices chunk has size 104 but 2 vertices take 72 bytes")}},
      {"wrong index count",
       [&](OgfBytes& b) { PutU32(b.bytes, c2.indices + 8, 5); },
       {At(c2.indices, "child 2: indices chunk has size 16 but 5 indices take 14 bytes")}},
      {"wrong children size",
       [&](OgfBytes& b) { PutU32(b.bytes, b.children + 4, GetU32(b.bytes, b.children + 4) - 4); },
       {At(c2.chunk, "children: chunk 2 declares " + std::to_string(c2_size) + " bytes but only " +
                         std::to_string(c2_size - 4) + " are left")}},
      {"index past the vertex count",
       [&](OgfBytes& b) { PutU16(b.bytes, c1.first_index + 4, 4); },
       {At(c1.first_index + 4, "child 1: index 2 is 4, not below the vertex count 4")}},
      {"NaN position",
       [&](OgfBytes& b) { PutF32(b.bytes, c2.first_vertex + 8, nan); },
       {At(c2.first_vertex, "child 2: vertex 0 has a non-finite position")}},
      {"NaN normal",
       [&](OgfBytes& b) { PutF32(b.bytes, c0.first_vertex + 32 + 12, nan); },
       {At(c0.first_vertex + 32 + 12, "child 0: vertex 1 has a non-finite normal")}},
      {"NaN in the root box",
       [&](OgfBytes& b) { PutF32(b.bytes, b.header + 8 + 4, nan); },
       {At(layout.header + 8 + 4, "root: the bounding box minimum is not finite")}},
      {"three faults at once",
       [&](OgfBytes& b) {
         // One fault in each child, each of another kind: the check must go on after the first
         // problem and count them all. The texture coordinate starts at 24 in the vertex; the
         // patch hits its second float at 28.
         PutU16(b.bytes, c0.first_index, 9);
         PutF32(b.bytes, c1.first_vertex + 32 + 28, nan);
         PutU32(b.bytes, c2.indices + 8, 7);
       },
       {At(c0.first_index, "child 0: index 0 is 9, not below the vertex count 3"),
        At(c1.first_vertex + 32 + 24, "child 1: vertex 1 has a non-finite texture coordinate"),
        At(c2.indices, "child 2: indices chunk has size 16 but 7 indices take 18 bytes"),
        "check: 3 problems\n"}},
  };
  for (const PlantedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TempFolder dir;
    OgfBytes b = BuildOgf(SmallModel());
    fault.plant(b);
    WriteFile(dir / "bad.ogf", b.bytes);
    RunResult r = RunOgfinfo(dir, {"--check", "bad.ogf"});
    EXPECT_EQ(2, r.status) << r;
    EXPECT_FALSE(Crashed(r)) << r;
    EXPECT_EQ(std::string::npos, r.out.find("check: no problems")) << r;
    for (const std::string& line : fault.lines) {
      EXPECT_NE(std::string::npos, r.out.find(line)) << "missing: " << line << "\n" << r;
    }
    // Without --check the faults are only counted, and the status is the same.
    RunResult plain = RunOgfinfo(dir, {"bad.ogf"});
    EXPECT_EQ(2, plain.status) << plain;
    EXPECT_NE(std::string::npos, plain.out.find("found; 'ogfinfo --check' lists them\n")) << plain;
    EXPECT_EQ(std::string::npos, plain.out.find("!!! at byte")) << plain;
  }
}

TEST(Ogfinfo, DamagedInputsGetAClearMessageAndStatus) {
  std::vector<uint8_t> sound = BuildOgf(SmallModel()).bytes;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const TempFolder&)> make;
    // 1 for wrong arguments or input that cannot be read as a model, 2 for a model whose root was
    // read but which has problems.
    int status;
    const char* out;  // found in standard output
    const char* err;  // found in standard error
  };
  auto file = [](std::vector<uint8_t> bytes) {
    // The lambda keeps its own copy of the bytes, because the parameter is gone by the time make
    // is called.
    return [bytes](const TempFolder& dir) { WriteFile(dir / "in.ogf", bytes); };
  };
  // The bytes of "mode" read as a little-endian id are 0x65646f6d = 1701080941. A cut at 30 leaves
  // 30 - 8 = 22 of the root header's 44 bytes. A cut at 300 leaves 300 - 170 - 8 = 122 of the 731
  // bytes of children; the root is whole by then, so the status is 2.
  const Case cases[] = {
      {"no arguments", {}, file({}), 1, "", "ogfinfo: FILE.ogf is required\nusage: ogfinfo "},
      {"two files", {"in.ogf", "in.ogf"}, file(sound), 1, "", "ogfinfo: one operand too many"},
      {"unknown option", {"--all", "in.ogf"}, file(sound), 1, "", "\nusage: ogfinfo [--check]"},
      {"missing file",
       {"--check", "none.ogf"},
       file(sound),
       1,
       "",
       "ogfinfo: cannot read 'none.ogf': No such file or directory\n"},
      {"a folder",
       {"--check", "sub"},
       [](const TempFolder& dir) { std::filesystem::create_directory(dir / "sub"); },
       1,
       "",
       "ogfinfo: cannot read 'sub': Is a directory\n"},
      {"empty file",
       {"--check", "in.ogf"},
       file({}),
       1,
       "!!! at byte 0: the file is empty\n",
       "ogfinfo: 'in.ogf' is not a model file: the file is empty\n"},
      {"text",
       {"--check", "in.ogf"},
       file({'m', 'o', 'd', 'e', 'l', ' ', 'f', 'i', 'l', 'e'}),
       1,
       "!!! at byte 0: the file does not start with a header chunk (id 1) but with id 1701080941",
       "ogfinfo: 'in.ogf' is not a model file: the file does not start"},
      {"cut in the root header",
       {"--check", "in.ogf"},
       file(std::vector<uint8_t>(sound.begin(), sound.begin() + 30)),
       1,
       "!!! at byte 0: top level: chunk 1 declares 44 bytes but only 22 are left",
       "ogfinfo: 'in.ogf' is not a model file: top level: chunk 1 declares"},
      {"cut in the children",
       {"--check", "in.ogf"},
       file(std::vector<uint8_t>(sound.begin(), sound.begin() + 300)),
       2,
       "!!! at byte 170: top level: chunk 9 declares 731 bytes but only 122 are left",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    c.make(dir);
    RunResult r = RunOgfinfo(dir, c.args);
    EXPECT_EQ(c.status, r.status) << r;
    EXPECT_FALSE(Crashed(r)) << r;
    // An empty expected string is found at position 0 of any text, so such a case checks nothing
    // here.
    EXPECT_NE(std::string::npos, r.out.find(c.out)) << r;
    EXPECT_NE(std::string::npos, r.err.find(c.err)) << r;
    // Errors go to standard error alone.
    EXPECT_EQ(std::string::npos, r.out.find("ogfinfo:")) << r;
    if (c.status == 2) {
      EXPECT_EQ("", r.err) << r;
    }
  }
}

// The children are read and listed on several threads; one thread must print the same bytes.
TEST(Ogfinfo, TheSameListingOnOneThreadAsOnMany) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ogftest::TestOgf model;
  for (uint32_t id = 0; id < 3000; ++id) {
    model.children.push_back(ogftest::Quad(id, id % 3 ? "wall" : "floor", "s", float(id) / 7));
  }
  OgfBytes b = BuildOgf(model);
  // The faults sit near the start, in the middle and in the last child, so that an order of
  // messages that depends on thread timing has a chance to show.
  PutU16(b.bytes, b.child[5].first_index, 40);
  PutF32(b.bytes, b.child[1200].first_vertex + 12, nan);
  PutU32(b.bytes, b.child[2999].indices + 8, 9);
  TempFolder dir;
  WriteFile(dir / "many.ogf", b.bytes);
  RunResult many = RunOgfinfo(dir, {"--check", "many.ogf"});
  EXPECT_EQ(2, many.status) << many;
  EXPECT_NE(std::string::npos, many.out.find("check: 3 problems\n")) << many;
  // Set for the second run alone, and removed again so that later tests in this process are not
  // held to one thread.
  setenv("MORVANE_THREADS", "1", 1);
  RunResult one = RunOgfinfo(dir, {"--check", "many.ogf"});
  unsetenv("MORVANE_THREADS");
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.out, one.out);
}

TEST(Ogfinfo, EveryPrefixOfASmallFileIsRejectedCleanly) {
  std::vector<uint8_t> sound = BuildOgf(SmallModel()).bytes;
  TempFolder dir;
  for (size_t len = 0; len < sound.size(); ++len) {
    SCOPED_TRACE(len);
    WriteFile(dir / "cut.ogf", std::vector<uint8_t>(sound.begin(), sound.begin() + len));
    RunResult r = RunOgfinfo(dir, {"--check", "cut.ogf"});
    EXPECT_FALSE(Crashed(r)) << r;
    // The root header chunk takes 8 + 44 = 52 bytes. A shorter cut leaves no model to list; from
    // 52 on the root can be read and whatever is missing after it counts as a problem, even at
    // exactly 52, where no chunk is torn.
    EXPECT_EQ(len < 52 ? 1 : 2, r.status) << r;
    EXPECT_NE(std::string::npos, r.out.find("!!! at byte ")) << r;
  }
}

}  // namespace
}  // namespace morvane
