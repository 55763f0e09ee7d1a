// The generator's levels, read back by an independent reader and by the converter.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "level_plan.h"
#include "level_writer.h"
#include "mklevel_reader.h"
#include "mklevel_vertex_checks.h"
#include "ogf/ogf_reader.h"
#include "options.h"
#include "vertex_layouts.h"

namespace morvane {
namespace {

using namespace mklevel_readback;
using namespace mklevel_checks;
using mklevel::Options;
using mklevel::ParseOptions;
using mklevel::ParseResult;
using mklevel::Plan;
namespace fs = std::filesystem;

// --- Running the generator -------------------------------------------------------------------

fs::path ScratchRoot() {
  // The process id in the name keeps test processes that run side by side out of each other's
  // folders, so the removal at the end of one cannot take files from another.
  return fs::temp_directory_path() / ("mklevel_test_" + std::to_string(::getpid()));
}

// Every test process removes its own scratch folders when it ends.
struct ScratchCleanup : ::testing::Environment {
  // gtest calls this once the tests are over. The error_code overload of remove_all reports
  // failure through ec instead of throwing, so a folder that cannot be removed does not fail the
  // run.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(ScratchRoot(), ec);
  }
};
// Registered during static initialization, so it is in place before the tests start. gtest takes
// ownership of the object and deletes it; nothing here may delete it.
const ::testing::Environment* const kScratchCleanup =
    ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// Works only while a test is running, because current_test_info() is null outside one. Each call
// empties the folder it returns, so a loop can reuse one name without seeing the previous round's
// files, but two folders needed together must have different names, such as "a" and "b".
fs::path ScratchDir(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized suites and tests have '/' in their names, which would otherwise add folder
  // levels to the path.
  for (char& ch : test)
    if (ch == '/') ch = '_';
  fs::path dir = ScratchRoot() / test / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Splits at spaces, tabs and newlines and knows no quoting, so an option value cannot contain a
// space. "--seed 7\n" gives "--seed" and "7"; an empty string gives no arguments, which makes
// Generate run on the defaults.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find_first_of(" \t\n", i);
    if (j == std::string::npos) j = s.size();
    // With two separators in a row, j equals i and nothing is stored, so no empty argument reaches
    // the parser.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Generates into dir with the given command-line options; returns the plan for cross-checks.
Plan Generate(const fs::path& dir, const std::string& args) {
  std::vector<std::string> argv = Split(args);
  // The folder is added after splitting, as one argument, so a temporary path with spaces in it
  // stays whole.
  argv.push_back("-o");
  argv.push_back(dir.string());
  Options opt;
  std::string error;
  Plan plan;
  // gtest's ASSERT macros return without a value and so cannot be used in a function that returns
  // a Plan. After a failure here the later steps still run, and their failures may just follow
  // from the first.
  EXPECT_EQ(ParseOptions(argv, opt, error), ParseResult::kRun) << error;
  EXPECT_TRUE(mklevel::MakePlan(opt, plan, error)) << error;
  mklevel::WrittenSizes sizes;
  EXPECT_TRUE(mklevel::WriteLevel(plan, sizes, error)) << error;
  return plan;
}

// The shapes include limits as well as ordinary levels: 12 objects on 36 vertices is exactly three
// each, 3000k vertices on 50 objects averages 60,000 against a limit of 65,536, six blocks for six
// objects leaves one object per block, and one level has no objects at all. The empty string
// stands for the defaults.
const char* const kShapes[] = {
    "",
    "--seed 7 --level-version 12 --decl mix --trees 30 --tree-instances 2 --hierarchy 9",
    "--seed 3 --level-version 10 --decl plain --objects 40 --vertices 5000 --split 100 --type2 100",
    "--seed 11 --level-version 13 --objects 300 --vertices 90000 --shaders 30 --vblocks 5 "
    "--iblocks 3",
    "--seed 2 --objects 50 --vertices 3000k --trees 10 --faces-per-vertex 2.0 --decl mix",
    "--seed 9 --objects 12 --vertices 36 --faces-per-vertex 1.0 --trees 50 --shaders 1",
    "--seed 4 --objects 0 --vertices 0 --hierarchy 0",
    "--seed 8 --objects 6 --trees 0 --vblocks 6 --iblocks 6",
    "--seed 12 --decl all --objects 80 --vertices 30000 --trees 20 --tree-instances 2",
};

// The order of the elements counts, and an element with a method other than 0 matches no layout.
// The size test comes first because the loop indexes decl by the layout's length.
bool SameAsLayout(const std::vector<Element>& decl, const mklevel::Layout& layout) {
  if (decl.size() != layout.n) return false;
  for (uint32_t i = 0; i < layout.n; ++i)
    if (decl[i].type != layout.el[i].type || decl[i].method != 0 ||
        decl[i].usage != layout.el[i].usage || decl[i].usage_index != layout.el[i].usage_index)
      return false;
  return true;
}

// Index in the generator's table, or the table's size when the declaration is none of them.
uint32_t LayoutOf(const VertexBlock& vb) {
  // The bound is tested before the table is read, so the search stops at the table's size without
  // reading past its end. Callers use that value to detect an unknown declaration.
  uint32_t i = 0;
  while (i < mklevel::kLayoutCount && !SameAsLayout(vb.decl, mklevel::kLayouts[i])) ++i;
  return i;
}

// --- Tests ---------------------------------------------------------------------------------

TEST(MklevelTest, SameSeedAndOptionsGiveTheSameBytes) {
  for (const char* shape : kShapes) {
    SCOPED_TRACE(shape);
    fs::path a = ScratchDir("a"), b = ScratchDir("b");
    Generate(a, shape);
    Generate(b, shape);
    for (const char* name : {"level", "level.geom", "level.cform"}) {
      // Some versions have no level.geom. Both runs must agree on that before the comparison is
      // skipped, so a file written by just one of them is still caught.
      ASSERT_EQ(fs::exists(a / name), fs::exists(b / name)) << name;
      if (!fs::exists(a / name)) continue;
      // Comparing inside EXPECT_TRUE makes a failure report the file name rather than the contents
      // of the files.
      EXPECT_TRUE(ReadBytes(a / name) == ReadBytes(b / name)) << name;
    }
  }
}

TEST(MklevelTest, AnotherSeedGivesAnotherLevel) {
  fs::path a = ScratchDir("a"), b = ScratchDir("b");
  Generate(a, "--seed 1");
  Generate(b, "--seed 2");
  EXPECT_NE(ReadBytes(a / "level"), ReadBytes(b / "level"));
  EXPECT_NE(ReadBytes(a / "level.geom"), ReadBytes(b / "level.geom"));
}

TEST(MklevelTest, LevelsAreStructurallyValid) {
  for (const char* shape : kShapes) {
    SCOPED_TRACE(shape);
    fs::path dir = ScratchDir("lv");
    Plan plan = Generate(dir, shape);
    LoadedLevel lv = Load(dir);
    // These are ASSERTs because the checks below index into the loaded tables, which means little
    // after a failed load.
    ASSERT_EQ(lv.error, "");
    ASSERT_EQ(lv.has_geom, plan.opt.version > 12);

    // Shader table: the count includes the empty entry 0 and matches the strings present.
    EXPECT_EQ(lv.textures, plan.opt.shaders + 1);
    // Must hold before entry 0 is read and before the loop below relies on the table being
    // complete.
    ASSERT_EQ(lv.shader_entries.size(), lv.textures);
    EXPECT_EQ(lv.shader_entries[0], "");
    for (size_t i = 1; i < lv.shader_entries.size(); ++i)
      EXPECT_NE(lv.shader_entries[i].find('/'), std::string::npos) << lv.shader_entries[i];

    uint32_t kept = 0;
    std::map<uint32_t, uint32_t> object_numbers;
    for (const Object& o : lv.objects) {
      SCOPED_TRACE("object " + std::to_string(o.number));
      // Numbers must run 0, 1, 2 in file order, because the map's size is the count of distinct
      // numbers seen so far. After 0, 1, a second 1 fails, since 2 is expected.
      EXPECT_EQ(o.number, object_numbers.size());
      object_numbers[o.number]++;
      // Type 1 objects group others: they have children instead of a vertex and index range, so
      // the range checks do not apply and they are not counted in kept.
      if (o.type == 1) {
        EXPECT_FALSE(o.has_range);
        for (uint32_t child : o.children) EXPECT_LT(child, lv.objects.size());
        continue;
      }
      ASSERT_TRUE(o.type == 0 || o.type == 2 || o.type == 7 || o.type == 11);
      ASSERT_TRUE(o.has_range);
      ++kept;
      EXPECT_LT(o.sh_id, lv.textures);
      // range holds, in order, the vertex block, first vertex, vertex count, index block, first
      // index and index count. The two block numbers are asserted because they are used as
      // subscripts right below.
      ASSERT_LT(o.range[0], lv.vblocks.size());
      ASSERT_LT(o.range[3], lv.iblocks.size());
      const VertexBlock& vb = lv.vblocks[o.range[0]];
      const IndexBlock& ib = lv.iblocks[o.range[3]];
      // Widened to 64 bits so that a huge start plus a count cannot wrap round to a small number
      // and pass.
      ASSERT_LE(uint64_t{o.range[1]} + o.range[2], vb.count);
      ASSERT_LE(uint64_t{o.range[4]} + o.range[5], ib.count);
      EXPECT_GE(o.range[2], 3u);
      // 65536 is as many vertices as a 16-bit index can tell apart, 0 to 65535.
      EXPECT_LE(o.range[2], 65536u);
      EXPECT_EQ(o.range[5] % 3, 0u);
      // Indices count from the object's own first vertex, not from the start of the block. For an
      // object that starts at vertex 100 and has 50 vertices, the largest index allowed is 49.
      for (uint32_t k = 0; k < o.range[5]; ++k)
        ASSERT_LT(Index(lv, ib, o.range[4] + k), o.range[2]) << "index " << k;

      // The window an object's own SWIDATA or its SWI block selects stays inside its indices.
      auto window_fits = [&](uint32_t off, uint32_t tris) {
        EXPECT_EQ(off % 3, 0u);
        EXPECT_GE(tris, 1u);
        // The window's index count must fit in 16 bits: 21845 triangles make 65535 indices and
        // pass, one more does not.
        EXPECT_LT(3 * tris, 65536u);
        // off counts indices while tris counts triangles, hence the factor of three. An offset of
        // 30 with 10 triangles needs an object of at least 60 indices.
        EXPECT_LE(uint64_t{off} + 3 * tris, o.range[5]);
      };
      if (o.swidata) window_fits(o.swi_off, o.swi_tris);
      EXPECT_EQ(o.has_swi_idx, o.type == 11);
      if (o.type == 11) {
        ASSERT_LT(o.swi_idx, lv.swi.size());
        window_fits(lv.swi[o.swi_idx].off, lv.swi[o.swi_idx].tris);
      }

      float box[6];
      PositionBox(lv, o, box);
      // Compared without a tolerance: the stored box must be exactly the one found by reading the
      // positions back. The three minimums come first, then the three maximums.
      for (int a = 0; a < 6; ++a) EXPECT_EQ(o.bbox[a], box[a]) << "bbox " << a;
    }
    // The --objects option does not count the grouping objects; --hierarchy adds those on top.
    EXPECT_EQ(kept, plan.opt.objects);

    // Buffers are shared by consecutive objects, and none is left empty.
    uint64_t vertices = 0;
    for (const VertexBlock& vb : lv.vblocks) {
      EXPECT_EQ(DeclarationMessages(vb.decl), 0u);
      EXPECT_LT(LayoutOf(vb), mklevel::kLayoutCount);
      EXPECT_GT(vb.count, 0u);
      vertices += vb.count;
    }
    for (const IndexBlock& ib : lv.iblocks) EXPECT_GT(ib.count, 0u);
    // The requested vertex count has to be met exactly, not just approximately, once the blocks
    // are summed.
    EXPECT_EQ(vertices, plan.opt.vertices);
    EXPECT_EQ(lv.lights, plan.opt.lights);
    EXPECT_EQ(lv.crowns, plan.opt.crowns);

    // The collision header carries the box around every kept object.
    Reader cf = ReaderAt(lv.cform, 0, lv.cform.size());
    // The box starts 12 bytes into the file and takes six floats, so a file shorter than 36 bytes
    // sets overrun and stops the test before the values are compared.
    cf.Skip(12);
    float level_box[6];
    for (float& v : level_box) v = cf.F32();
    ASSERT_FALSE(cf.overrun);
    // The first kept object sets the box and later ones widen it. Starting from zeros would
    // wrongly pull the origin into the box. With no kept objects, want stays zero, and the empty
    // level must store exactly that.
    bool first = true;
    float want[6] = {};
    for (const Object& o : lv.objects) {
      if (o.type == 1) continue;
      for (int a = 0; a < 3; ++a) {
        want[a] = first ? o.bbox[a] : std::min(want[a], o.bbox[a]);
        want[3 + a] = first ? o.bbox[3 + a] : std::max(want[3 + a], o.bbox[3 + a]);
      }
      first = false;
    }
    for (int a = 0; a < 6; ++a) EXPECT_EQ(level_box[a], want[a]);
  }
}

std::vector<uint32_t> ChunkTypes(const std::vector<Chunk>& chunks) {
  std::vector<uint32_t> out;
  for (const Chunk& c : chunks) out.push_back(c.type);
  return out;
}

TEST(MklevelTest, VersionDecidesFilesAndChunkNumbering) {
  struct Case {
    int32_t version;
    std::vector<uint32_t> level, geom;
  };
  // Chunk types in file order. The steps that matter are 9 to 10, where the chunks after 7 change
  // from 9, 11, 10 to 10, 11, 9, and 12 to 13, where those three numbers move out of level into
  // level.geom.
  const Case cases[] = {
      {9, {1, 2, 3, 6, 7, 9, 11, 10}, {}},   {10, {1, 2, 3, 6, 7, 10, 11, 9}, {}},
      {12, {1, 2, 3, 6, 7, 10, 11, 9}, {}},  {13, {1, 2, 3, 6, 7}, {1, 9, 10, 11}},
      {14, {1, 2, 3, 6, 7}, {1, 9, 10, 11}}, {16, {1, 2, 3, 6, 7}, {1, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    fs::path dir = ScratchDir("lv");
    // A geometry file left from an earlier level must not survive into one without it.
    std::ofstream(dir / "level.geom") << "stale";
    Generate(dir, "--level-version " + std::to_string(c.version));
    LoadedLevel lv = Load(dir);
    EXPECT_EQ(lv.error, "");
    EXPECT_EQ(ChunkTypes(lv.level_chunks), c.level);
    EXPECT_EQ(lv.has_geom, !c.geom.empty());
    EXPECT_EQ(ChunkTypes(lv.geom_chunks), c.geom);
    EXPECT_EQ(VersionOf(lv.level, lv.level_chunks), c.version);
  }
}

struct Census {
  // Sized for types 0 to 11; Count leaves a larger type out instead of writing past the end.
  uint32_t by_type[12] = {};
  uint32_t gcontainers = 0, vcontainers = 0, swidata = 0, untextured = 0;
  // These count vertex blocks, not objects.
  uint32_t compressed = 0, plain = 0;
  // By the index of the declaration in the generator's table.
  std::map<uint32_t, uint64_t> vertices_by_layout;
  uint32_t shared_ranges = 0;  // objects whose range another object also names
  uint32_t lmap_entries = 0, prop_fake_entries = 0;
  uint64_t triangles = 0, vertices = 0;
};

Census Count(const LoadedLevel& lv) {
  Census c;
  // Keyed by all six range values, so two objects share a range only if they use the same vertices
  // and the same indices.
  std::map<std::vector<uint32_t>, uint32_t> ranges;
  for (const Object& o : lv.objects) {
    if (o.type < 12) c.by_type[o.type]++;
    for (const SubChunk& s : o.subs) {
      // The comparison adds 1 or 0. A sub-chunk with id 21 or 7 tells which of the two container
      // forms the object uses, which is what the --split cases look at.
      c.gcontainers += s.id == 21;
      c.vcontainers += s.id == 7;
    }
    c.swidata += o.swidata;
    if (o.type != 1) {
      // Shader id 0 is the empty table entry, so an object that names it has no texture.
      c.untextured += o.sh_id == 0;
      ranges[std::vector<uint32_t>(o.range, o.range + 6)]++;
    }
  }
  // Adds the number of objects, not the number of ranges: a range used by four objects adds 4. A
  // result of 40 for 40 objects therefore means that none has a range to itself.
  for (const auto& [range, n] : ranges)
    if (n > 1) c.shared_ranges += n;
  for (const VertexBlock& vb : lv.vblocks) {
    c.compressed += IsCompressed(vb);
    c.plain += IsPlain(vb);
    c.vertices += vb.count;
    c.vertices_by_layout[LayoutOf(vb)] += vb.count;
  }
  for (const IndexBlock& ib : lv.iblocks) c.triangles += ib.count / 3;
  // Starts at 1 to pass over the empty entry. A comma in an entry marks a lightmap.
  for (size_t i = 1; i < lv.shader_entries.size(); ++i) {
    c.lmap_entries += lv.shader_entries[i].find(',') != std::string::npos;
    c.prop_fake_entries += lv.shader_entries[i].find("prop_fake") != std::string::npos;
  }
  return c;
}

TEST(MklevelTest, OptionsShapeTheLevel) {
  struct Case {
    const char* args;
    // A plain function pointer is enough because the lambdas in the table capture nothing; what
    // they need must come from the census or the loaded level.
    bool (*holds)(const Census&, const LoadedLevel&);
  };
  const Case cases[] = {
      {"--objects 37 --hierarchy 4 --trees 0",
       [](const Census& c, const LoadedLevel&) {
         // The four grouping objects come on top of the 37, which shows that --hierarchy does not
         // use up --objects.
         return c.by_type[0] + c.by_type[2] == 37 && c.by_type[1] == 4 && c.by_type[7] == 0;
       }},
      {"--objects 40 --trees 100 --tree-instances 4 --hierarchy 0",
       [](const Census& c, const LoadedLevel&) {
         return c.by_type[7] + c.by_type[11] == 40 && c.by_type[7] > 0 && c.by_type[11] > 0 &&
                c.shared_ranges == 40;
       }},
      {"--objects 40 --trees 0 --type2 100 --hierarchy 0",
       [](const Census& c, const LoadedLevel&) { return c.by_type[2] == 40 && c.swidata == 20; }},
      {"--split 100", [](const Census& c, const LoadedLevel&) { return c.gcontainers == 0; }},
      {"--split 0", [](const Census& c, const LoadedLevel&) { return c.vcontainers == 0; }},
      {"--decl plain --vblocks 3",
       [](const Census& c, const LoadedLevel&) { return c.plain == 3 && c.compressed == 0; }},
      {"--decl mix --vblocks 8",
       [](const Census& c, const LoadedLevel&) { return c.plain == 2 && c.compressed == 6; }},
      {"--decl mix",
       [](const Census& c, const LoadedLevel&) { return c.plain == 1 && c.compressed == 1; }},
      {"--decl all --objects 60 --trees 0 --vblocks 24",
       [](const Census& c, const LoadedLevel&) {
         uint64_t most = 0;
         for (const auto& [layout, n] : c.vertices_by_layout) most = std::max(most, n);
         // The size alone could be right with one layout missing and one unknown declaration in
         // its place, so the key for unknown ones must be absent too. The last part demands that
         // no single layout holds half of the vertices or more.
         return c.vertices_by_layout.size() == mklevel::kLayoutCount &&
                !c.vertices_by_layout.count(mklevel::kLayoutCount) && 2 * most < c.vertices;
       }},
      {"--decl all",
       [](const Census& c, const LoadedLevel& lv) {
         // As many blocks as layouts, and as many different layouts as blocks, means one block for
         // each layout when --vblocks is not given.
         return lv.vblocks.size() == mklevel::kLayoutCount &&
                c.vertices_by_layout.size() == mklevel::kLayoutCount;
       }},
      {"--decl layout:short-frame --vblocks 3",
       [](const Census& c, const LoadedLevel& lv) {
         return lv.vblocks.size() == 3 && c.vertices_by_layout.size() == 1 &&
                c.vertices_by_layout.count(mklevel::FindLayout("short-frame"));
       }},
      {"--vblocks 5 --iblocks 2",
       [](const Census&, const LoadedLevel& lv) {
         return lv.vblocks.size() == 5 && lv.iblocks.size() == 2;
       }},
      {"--vertices 12345", [](const Census& c, const LoadedLevel&) { return c.vertices == 12345; }},
      {"--shaders 40 --prop-fake 3 --lmap 100",
       [](const Census& c, const LoadedLevel& lv) {
         // 40 shaders plus the empty entry make 41, while the lightmap count leaves the empty
         // entry out and stays at 40.
         return lv.textures == 41 && c.prop_fake_entries == 3 && c.lmap_entries == 40;
       }},
      {"--shaders 40 --lmap 0",
       [](const Census& c, const LoadedLevel&) {
         return c.lmap_entries == 0 && c.prop_fake_entries == 2;
       }},
      {"--shaders 5 --untextured 100 --hierarchy 0",
       [](const Census& c, const LoadedLevel&) { return c.untextured == 95; }},
      {"--faces-per-vertex 1.0 --objects 500 --vertices 50000",
       [](const Census& c, const LoadedLevel&) {
         // The target is 1.0 times 50,000 triangles. The level may fall short by up to a tenth but
         // must stay below the target.
         return c.triangles >= 45000 && c.triangles < 50000;
       }},
      {"--faces-per-vertex 2.0 --objects 500 --vertices 50000",
       [](const Census& c, const LoadedLevel&) {
         // The target here is 100,000 triangles, with a wider margin: 75,000 is still accepted.
         return c.triangles >= 75000 && c.triangles < 100000;
       }},
      {"--lights 0 --crowns 3",
       [](const Census&, const LoadedLevel& lv) { return lv.lights == 0 && lv.crowns == 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::path dir = ScratchDir("lv");
    Generate(dir, c.args);
    LoadedLevel lv = Load(dir);
    ASSERT_EQ(lv.error, "");
    EXPECT_TRUE(c.holds(Count(lv), lv));
  }
}

TEST(MklevelTest, EveryShaderIdIsUsedWhenObjectsAllowIt) {
  fs::path dir = ScratchDir("lv");
  Generate(dir, "--objects 30 --shaders 30");
  LoadedLevel lv = Load(dir);
  ASSERT_EQ(lv.error, "");
  // 31 slots, so that id 30 is a valid subscript. With 30 objects for 30 shaders there is no
  // slack: one id used twice, or one untextured object, leaves another id unused.
  std::vector<bool> used(31, false);
  for (const Object& o : lv.objects)
    if (o.type != 1 && o.sh_id < used.size()) used[o.sh_id] = true;
  for (uint32_t id = 1; id <= 30; ++id) EXPECT_TRUE(used[id]) << id;
}

TEST(MklevelTest, RejectsWhatItCannotMake) {
  struct Case {
    const char* args;
    bool parses;
  };
  // false means the parser itself refuses the text; true means the options parse but MakePlan must
  // refuse the combination. Ten objects need 30 vertices, so 29 is too few; two objects hold at
  // most 131072, so 131073 is too many; three objects cannot fill four vertex blocks.
  const Case cases[] = {
      {"--objects 30001", false},
      {"--decl packed", false},
      {"--decl layout:", false},
      {"--decl layout:compressed2", false},
      {"--decl Layout:plain", false},
      {"--faces-per-vertex 1.2345", false},
      {"--seed -1", false},
      {"--vertices 12x", false},
      {"--colour red", false},
      {"--seed", false},
      {"--objects 10 --vertices 29", true},
      {"--objects 2 --vertices 131073", true},
      {"--faces-per-vertex 2.5", true},
      {"--decl mix --vblocks 1", true},
      {"--objects 3 --vblocks 4", true},
      {"--shaders 0", true},
      {"--shaders 1000", true},
      {"--trees 101", true},
      {"--shaders 4 --prop-fake 5", true},
      {"--tree-instances 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::vector<std::string> argv = Split(c.args);
    argv.push_back("-o");
    // A placeholder that satisfies the required output option. No level is written in this test,
    // so the folder is not created.
    argv.push_back("unused");
    Options opt;
    std::string error;
    ParseResult parsed = ParseOptions(argv, opt, error);
    EXPECT_EQ(parsed == ParseResult::kRun, c.parses) << error;
    if (parsed != ParseResult::kRun) continue;
    Plan plan;
    EXPECT_FALSE(mklevel::MakePlan(opt, plan, error));
    // error is declared anew for each case, so the text cannot be left over from an earlier one.
    EXPECT_NE(error, "");
  }
  Options opt;
  std::string error;
  // Fails because no output folder is named.
  EXPECT_EQ(ParseOptions({"--seed", "3"}, opt, error), ParseResult::kError);
  EXPECT_EQ(ParseOptions({"--help"}, opt, error), ParseResult::kHelp);
  EXPECT_EQ(ParseOptions({"--out=x", "--objects=12", "--vertices=2k"}, opt, error),
            ParseResult::kRun);
  EXPECT_EQ(opt.out_dir, "x");
  EXPECT_EQ(opt.objects, 12u);
  // The k suffix multiplies by 1000, not 1024.
  EXPECT_EQ(opt.vertices, 2000u);
}

TEST(MklevelTest, ObjectSizesMatchTheSubChunksWritten) {
  fs::path dir = ScratchDir("lv");
  Plan plan = Generate(dir, "--seed 21 --trees 40 --type2 50 --tree-instances 2 --hierarchy 10");
  LoadedLevel lv = Load(dir);
  ASSERT_EQ(lv.error, "");
  // Objects and planned visuals are matched by position below, so their counts must agree first.
  ASSERT_EQ(lv.objects.size(), plan.visuals.size());
  for (size_t i = 0; i < lv.objects.size(); ++i) {
    uint32_t sum = 0;
    // A sub-chunk takes 8 bytes of header besides its contents: sizes 12 and 20 add up to 48. The
    // sum is checked against both the size stored in the file and the one computed from the plan.
    for (const SubChunk& s : lv.objects[i].subs) sum += 8 + s.size;
    EXPECT_EQ(lv.objects[i].obj_size, sum);
    EXPECT_EQ(mklevel::ObjectSize(plan.visuals[i]), sum);
  }
}

std::string TexturePart(const std::string& entry) {
  size_t slash = entry.find('/');
  if (slash == std::string::npos) return "";
  // Without a comma, find returns npos and the length becomes huge, which substr cuts at the end
  // of the string. For "def/wall,lmap" the slash is at 3 and the comma at 8, so four characters
  // are taken: "wall".
  return entry.substr(slash + 1, entry.find(',', slash) - slash - 1);
}

TEST(MklevelTest, DemoSampleIsUpToDateAndShowsEveryFeature) {
  fs::path samples = fs::path(MORVANE_SOURCE_DIR) / "samples";
  Bytes args = ReadBytes(samples / "demo.args");
  // An empty argument text would quietly generate the default level and show up as a confusing
  // mismatch below.
  ASSERT_FALSE(args.empty());
  fs::path dir = ScratchDir("demo");
  Generate(dir, std::string(args.begin(), args.end()));
  for (const char* name : {"level", "level.geom", "level.cform"})
    EXPECT_TRUE(ReadBytes(dir / name) == ReadBytes(samples / "demo" / name))
        << name << " differs: run samples/make-samples.sh";

  // The feature checks read the stored sample, not the level generated above; the byte comparison
  // ties the two together.
  LoadedLevel lv = Load(samples / "demo");
  ASSERT_EQ(lv.error, "");
  std::map<uint16_t, uint32_t> ids;
  bool lmap = false, prop_fake = false, placed_tree = false, swi_window = false, plain = false,
       own_window = false, hierarchy = false;
  for (const Object& o : lv.objects) {
    hierarchy |= o.type == 1;
    // Grouping objects are noted before this line. The flags below therefore come from textured
    // objects alone, and the subscript into the shader table is known to be in range.
    if (o.type == 1 || o.sh_id == 0 || o.sh_id >= lv.shader_entries.size()) continue;
    ids[o.sh_id]++;
    const std::string& entry = lv.shader_entries[o.sh_id];
    lmap |= entry.find(',') != std::string::npos;
    prop_fake |= TexturePart(entry).find("prop_fake") != std::string::npos;
    placed_tree |= o.type == 7 && (o.xform[12] != 0 || o.xform[14] != 0);
    // The window has to be a true part of the object, starting past the first index and covering
    // fewer than the object has. A window over the whole object would look the same as no window.
    if (o.type == 11 && o.swi_idx < lv.swi.size())
      swi_window |= lv.swi[o.swi_idx].off > 0 && 3 * lv.swi[o.swi_idx].tris < o.range[5];
    plain |= o.range[0] < lv.vblocks.size() && IsPlain(lv.vblocks[o.range[0]]);
    own_window |= o.swidata;
  }
  EXPECT_GE(ids.size(), 3u);
  EXPECT_TRUE(lmap);
  EXPECT_TRUE(prop_fake);
  EXPECT_TRUE(placed_tree);
  EXPECT_TRUE(swi_window);
  EXPECT_TRUE(plain);
  EXPECT_TRUE(own_window);
  EXPECT_TRUE(hierarchy);
  // Keeps the stored sample small: the three files together must stay under 65,536 bytes.
  EXPECT_LT(lv.level.size() + lv.geom.size() + lv.cform.size(), 64u * 1024);
}

// --- With the converter --------------------------------------------------------------------

struct RunResult {
  int status = -1;
  std::string trace;
};

RunResult RunMorvane(const fs::path& dir, const std::string& args) {
  // Runs inside the level's folder, so relative output names land there and trace.txt collects
  // both output streams. Input from /dev/null keeps a prompt from hanging the test, and the quotes
  // keep paths with spaces whole.
  std::string cmd =
      "cd '" + dir.string() + "' && '" MORVANE_EXE "' " + args + " > trace.txt 2>&1 < /dev/null";
  RunResult r;
  int raw = std::system(cmd.c_str());
  // std::system returns a wait status, not an exit code, so it has to be unpacked. -1 means the
  // shell did not exit normally, which no check for status 0 can mistake for success.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  Bytes t = ReadBytes(dir / "trace.txt");
  r.trace.assign(t.begin(), t.end());
  return r;
}

// A run that completes with status 0, has read every vertex and printed no problem.
void ExpectCleanRun(const RunResult& r, const Plan& plan) {
  EXPECT_EQ(r.status, 0);
  for (const char* p :
       {"!!!", "ERR:", "should not get here", "beyond limit", "unknown", "unsupported"})
    EXPECT_EQ(r.trace.find(p), std::string::npos) << p;
  // The newline ends the number; without it, an expected 2400 would also match a printed 24000.
  std::string total = "tot_vert_blks: " + std::to_string(plan.opt.vertices) + "\n";
  EXPECT_NE(r.trace.find(total), std::string::npos);
}

TEST(MklevelTest, ConverterReadsGeneratedLevelsWithoutComplaint) {
  for (const char* shape : {"--seed 5 --decl mix --trees 20 --tree-instances 2 --type2 30",
                            "--seed 6 --level-version 12 --decl mix --trees 20 --type2 30",
                            "--seed 4 --decl all --trees 20 --tree-instances 2 --type2 30"}) {
    SCOPED_TRACE(shape);
    fs::path dir = ScratchDir("lv");
    Plan plan = Generate(dir, shape);
    // One generated level serves the five runs, each of which overwrites trace.txt, so a run's
    // trace must be read before the next one starts.
    for (const char* mode : {"8", "0 out.ogf", "4 out.ogf", "1 out.ogf", "7 out.ogf"}) {
      SCOPED_TRACE(mode);
      ExpectCleanRun(RunMorvane(dir, mode), plan);
    }
  }
}

TEST(MklevelTest, ConverterWritesWhatEveryLayoutMeans) {
  struct Case {
    std::string name, args;
  };
  // Ends in "--decl " so that a case can append its own declaration choice and further options.
  const std::string small =
      "--seed 13 --objects 24 --vertices 2400 --trees 25 --tree-instances 2 --hierarchy 2 "
      "--decl ";
  std::vector<Case> cases;
  // Two blocks, so that the second starts with working values left by the first.
  for (const mklevel::Layout& l : mklevel::Layouts())
    cases.push_back({l.name, small + "layout:" + l.name + " --vblocks 2"});
  cases.push_back({"all, twice round",
                   "--seed 14 --objects 40 --vertices 4000 --trees 10 "
                   "--hierarchy 2 --decl all --vblocks 24"});
  cases.push_back({"all, version 12", small + "all --level-version 12"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = ScratchDir("lv");
    Plan plan = Generate(dir, c.args);
    LoadedLevel lv = Load(dir);
    ASSERT_EQ(lv.error, "");
    for (const VertexBlock& vb : lv.vblocks) EXPECT_EQ(DeclarationMessages(vb.decl), 0u);
    // Decoded once and used twice: first the file is compared with what the plan meant, then the
    // converter's model with the file. A failure in the first points at the generator or the
    // reader, one in the second alone at the conversion.
    std::vector<std::vector<DecodedVertex>> decoded = DecodeAllVertices(lv);
    ExpectMeantValues(plan, lv, decoded);
    for (const char* mode : {"8", "1 optimized.ogf", "0 out.ogf"}) {
      SCOPED_TRACE(mode);
      ExpectCleanRun(RunMorvane(dir, mode), plan);
    }
    // Written by the last of the three runs. The optimized run uses another file name, so it
    // cannot be mistaken for this output.
    Bytes bytes = ReadBytes(dir / "out.ogf");
    OgfFile model = ReadOgf(bytes.data(), bytes.size());
    EXPECT_TRUE(model.problems.empty());
    ExpectModelHolds(lv, decoded, model);
  }
}

}  // namespace
}  // namespace morvane
