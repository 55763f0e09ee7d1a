// The conventions every model tool keeps, run end to end on each: --help and --version, wrong
// arguments, errors with a reason on standard error, an export that would replace its input, a
// standard output that cannot be written, running out of memory, names that hold control
// characters, the JSON listing and the manual pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/version.h"
#include "ogf/ogf_builder.h"
#include "tools/tool_runs.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using ogftest::BuildOgf;
using ogftest::SmallModel;
using test::ReadFile;
using test::RunExecutable;
using test::TempFolder;
using test::WriteFile;
using tooltest::Crashed;
using tooltest::RunResult;

struct Tool {
  const char* name;
  const char* exe;
};

// The order matters: the test of exports onto their own input picks the two exporters as entries 1
// and 2.
const Tool kTools[] = {
    {"ogfinfo", OGFINFO_EXE},
    {"ogf2gltf", OGF2GLTF_EXE},
    {"ogf2png", OGF2PNG_EXE},
    {"mklevel", MKLEVEL_EXE},
};

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Counts newline characters, so a last line without one is not counted. An expected 2 therefore
// also says that the second line is terminated.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Runs a shell command line in the folder (for limits and redirections).
RunResult Shell(const fs::path& folder, const std::string& line) {
  return RunExecutable("/bin/sh", folder, {"-c", line});
}

TEST(Toolset, HelpAndVersionOnStandardOutputWithStatusZero) {
  TempFolder dir;
  for (const Tool& t : kTools) {
    SCOPED_TRACE(t.name);
    RunResult help = RunExecutable(t.exe, dir, {"--help"});
    EXPECT_EQ(0, help.status) << help;
    EXPECT_EQ("", help.err) << help;
    // The newline before "Usage:" means the usage cannot be the first thing printed; some text has
    // to come before it.
    EXPECT_NE(std::string::npos, help.out.find(std::string("\nUsage: ") + t.name + " ")) << help;
    EXPECT_NE(std::string::npos, help.out.find("-h, --help")) << help;
    EXPECT_NE(std::string::npos, help.out.find("\nExit status:\n  0  ")) << help;
    EXPECT_EQ(help.out, RunExecutable(t.exe, dir, {"-h"}).out);
    RunResult version = RunExecutable(t.exe, dir, {"--version"});
    EXPECT_EQ(0, version.status) << version;
    // The space and the version join as adjacent literals, so MORVANE_VERSION has to be a string
    // literal.
    EXPECT_EQ(std::string(t.name) + " " MORVANE_VERSION, FirstLine(version.out)) << version;
    EXPECT_EQ("", version.err) << version;
    // Nothing is done besides: no file appears.
    EXPECT_TRUE(test::ListFiles(dir).empty());
  }
}

TEST(Toolset, AWrongArgumentIsNamedWithAUsageHintAndStatusOne) {
  struct Case {
    const char* tool;
    const char* exe;
    std::vector<std::string> args;
    const char* what;  // the first line of standard error
  };
  const Case cases[] = {
      {"ogfinfo", OGFINFO_EXE, {"--all", "x.ogf"}, "ogfinfo: unknown option '--all'"},
      {"ogfinfo", OGFINFO_EXE, {"a.ogf", "b.ogf"}, "ogfinfo: one operand too many 'b.ogf'"},
      {"ogfinfo", OGFINFO_EXE, {}, "ogfinfo: FILE.ogf is required"},
      {"ogf2gltf", OGF2GLTF_EXE, {"x.ogf"}, "ogf2gltf: OUT.glb is required"},
      {"ogf2gltf", OGF2GLTF_EXE, {"a", "-x", "b"}, "ogf2gltf: unknown option '-x'"},
      {"ogf2png",
       OGF2PNG_EXE,
       {"--size", "9000", "a", "b"},
       "ogf2png: --size: '9000' is not a "
       "whole number from 1 to 8192"},
      {"mklevel", MKLEVEL_EXE, {"--seed", "3"}, "mklevel: --out is required"},
      {"mklevel", MKLEVEL_EXE, {"-o", "x", "--seed", "-1"}, "mklevel: --seed: bad value '-1'"},
      {"mklevel",
       MKLEVEL_EXE,
       {"-o", "x", "--colour", "red"},
       "mklevel: unknown option '--colour'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is new and empty, so operands such as x.ogf do not exist. An expected complaint
    // about the arguments thus has to come before one about a file that cannot be read.
    TempFolder dir;
    RunResult r = RunExecutable(c.exe, dir, c.args);
    EXPECT_EQ(1, r.status) << r;
    EXPECT_EQ("", r.out) << r;
    EXPECT_EQ(c.what, FirstLine(r.err)) << r;
    // Exactly two lines: the complaint and the usage hint. The next check ties them together by
    // requiring the usage line directly after the complaint.
    EXPECT_EQ(2u, Lines(r.err)) << r;
    EXPECT_EQ(0u, r.err.find(std::string(c.what) + "\nusage: " + c.tool + " ")) << r;
    EXPECT_NE(std::string::npos, r.err.find(std::string("'") + c.tool + " --help'")) << r;
  }
}

// An export refuses a destination that is its input by any name, hard link or symbolic link,
// and leaves the input as it was.
TEST(Toolset, AnExportNeverReplacesItsInput) {
  const std::vector<uint8_t> model = BuildOgf(SmallModel()).bytes;
  // The first three spell the same path differently, hard.ogf is a second name for the same file,
  // soft.ogf is a link to it, and sub/soft.ogf is a link to the hard link. Comparing path strings
  // would catch just the first.
  const char* const destinations[] = {"in.ogf",   "./in.ogf", "sub/../in.ogf",
                                      "hard.ogf", "soft.ogf", "sub/soft.ogf"};
  for (const Tool& t : {kTools[1], kTools[2]}) {
    for (const char* dest : destinations) {
      SCOPED_TRACE(std::string(t.name) + " -> " + dest);
      TempFolder dir;
      WriteFile(dir / "in.ogf", model);
      // The folder has to exist for "sub/../in.ogf" to resolve, since the system looks up sub
      // before going back up.
      fs::create_directory(dir / "sub");
      fs::create_hard_link(dir / "in.ogf", dir / "hard.ogf");
      fs::create_symlink("in.ogf", dir / "soft.ogf");
      // A relative link target is resolved from the link's own folder, hence the "../" here and
      // none for soft.ogf above.
      fs::create_symlink("../hard.ogf", dir / "sub" / "soft.ogf");
      RunResult r = RunExecutable(t.exe, dir, {"in.ogf", dest});
      EXPECT_EQ(1, r.status) << r;
      EXPECT_EQ(std::string(t.name) + ": cannot create '" + dest + "': it is the input\n", r.err)
          << r;
      EXPECT_EQ(model, ReadFile(dir / "in.ogf"));
      // The input's bytes alone would not reveal every replacement. Renaming a new file over
      // soft.ogf would leave in.ogf intact but turn the link into a plain file, and renaming one
      // over hard.ogf would drop the link count from 2 to 1.
      EXPECT_TRUE(fs::is_symlink(dir / "soft.ogf"));
      EXPECT_EQ(2u, fs::hard_link_count(dir / "in.ogf"));
    }
  }
}

TEST(Toolset, AStandardOutputThatCannotBeWrittenIsAFailure) {
  // Writes to /dev/full fail with "No space left on device", which gives a write error without
  // filling a disk. It is a Linux device, so the test is skipped where it is absent.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempFolder dir;
  WriteFile(dir / "in.ogf", BuildOgf(SmallModel()).bytes);
  struct Case {
    const char* line;
    const char* err;
  };
  // Each line redirects standard output alone, so the complaint still arrives on the captured
  // standard error. The executable paths are quoted for the shell in case they hold spaces.
  const Case cases[] = {
      {"'" OGFINFO_EXE "' in.ogf >/dev/full",
       "ogfinfo: cannot write the listing: No space left on device\n"},
      {"'" OGFINFO_EXE "' --json in.ogf >/dev/full",
       "ogfinfo: cannot write the listing: No space left on device\n"},
      {"'" OGF2GLTF_EXE "' in.ogf out.glb >/dev/full",
       "ogf2gltf: cannot write the summary: No space left on device\n"},
      {"'" OGF2PNG_EXE "' in.ogf out.png >/dev/full",
       "ogf2png: cannot write the summary: No space left on device\n"},
      {"'" OGFINFO_EXE "' --help >/dev/full",
       "ogfinfo: cannot write the listing: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunResult r = Shell(dir, c.line);
    EXPECT_EQ(1, r.status) << r;
    EXPECT_EQ(c.err, r.err) << r;
  }
}

// An output pipe whose reader goes away fails the write with its reason; the run is not killed.
TEST(Toolset, AnOutputPipeWhoseReaderLeavesIsAWriteError) {
  ogftest::TestOgf model;
  // The output has to exceed the pipe's buffer. A smaller file could be written completely before
  // the reader left, and then no write would fail.
  for (uint32_t id = 0; id < 3000; ++id) {
    model.children.push_back(ogftest::Quad(id, "t" + std::to_string(id), "s", float(id)));
  }
  TempFolder dir;
  WriteFile(dir / "in.ogf", BuildOgf(model).bytes);  // its GLB is more than a pipe holds
  // The redirections apply from left to right: descriptor 3 takes the pipe first, and only then
  // does standard output go to /dev/null. The other way round the GLB would go to /dev/null too.
  // The status is saved in a file because a pipeline reports that of its last command, here head.
  RunResult r = Shell(dir, "{ '" OGF2GLTF_EXE
                           "' in.ogf /dev/fd/3 3>&1 >/dev/null 2>err.txt; "
                           "echo $? >status.txt; } | head -c 0");
  std::vector<uint8_t> status = ReadFile(dir / "status.txt");
  std::vector<uint8_t> err = ReadFile(dir / "err.txt");
  // A tool killed by the signal for a broken pipe would make the shell record 128 + 13 = 141
  // instead of 1.
  EXPECT_EQ("1\n", std::string(status.begin(), status.end())) << r;
  EXPECT_EQ("ogf2gltf: cannot write '/dev/fd/3': Broken pipe\n",
            std::string(err.begin(), err.end()));
}

// A limit on the address space makes the allocation of the picture fail: the tool says so.
TEST(Toolset, OutOfMemoryIsAMessageAndStatusOne) {
#ifdef MORVANE_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  TempFolder dir;
  ogftest::TestOgf many;
  // The names repeat after 5000, so 300000 triangles share 5000 textures, 60 triangles to each.
  // The size comes from the number of children, not from the number of names.
  for (uint32_t id = 0; id < 300000; ++id) {
    many.children.push_back(ogftest::Triangle(id, "t" + std::to_string(id % 5000), "s"));
  }
  WriteFile(dir / "in.ogf", BuildOgf(SmallModel()).bytes);
  WriteFile(dir / "many.ogf", BuildOgf(many).bytes);
  struct Case {
    const char* line;
    const char* err;
    const char* output;  // must not exist afterwards
  };
  // The limit of ulimit -v is in units of 1024 bytes and holds for that one shell. With exec the
  // tool takes the shell's place, so the status seen is the tool's own. A picture of 8192 by 8192
  // has about 67 million pixels.
  const Case cases[] = {
      {"ulimit -v 300000; exec '" OGF2PNG_EXE "' in.ogf o.png --size 8192",
       "ogf2png: out of memory\n", "o.png"},
      // The model (60 MB) is mapped within the limit; its view (twice that) is not.
      {"ulimit -v 100000; exec '" OGFINFO_EXE "' many.ogf", "ogfinfo: out of memory\n", ""},
      {"ulimit -v 100000; exec '" OGFINFO_EXE "' --json many.ogf", "ogfinfo: out of memory\n", ""},
      {"ulimit -v 100000; exec '" OGF2GLTF_EXE "' many.ogf o.glb", "ogf2gltf: out of memory\n",
       "o.glb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The variable is exported so that the tool started by exec inherits it. Thread stacks also
    // count as address space, so the number of threads can shift the point at which the limit is
    // reached.
    RunResult r = Shell(dir, std::string("MORVANE_THREADS=1; export MORVANE_THREADS; ") + c.line);
    EXPECT_EQ(1, r.status) << r;
    EXPECT_FALSE(Crashed(r)) << r;
    EXPECT_EQ(c.err, r.err) << r;
    // The listing tools have an empty name here, which has to be skipped: joined to the folder it
    // would name the folder itself, which does exist.
    if (*c.output) {
      EXPECT_FALSE(fs::exists(dir / c.output));
    }
  }
}

TEST(Toolset, ControlCharactersInNamesAreShownEscaped) {
  ogftest::TestOgf model = SmallModel();
  model.children[0].texture = "wall\x1b[2J";
  // The byte 0x9b on its own is not valid UTF-8. The text listing can show it as an escape, but
  // JSON text has to be valid Unicode, so the two outputs treat it differently below.
  model.children[1].shader = std::string("s\x07\x9b", 3);
  model.source_name = "lvl\r\n";
  TempFolder dir;
  WriteFile(dir / "in.ogf", BuildOgf(model).bytes);
  RunResult r = RunExecutable(OGFINFO_EXE, dir, {"in.ogf"});
  EXPECT_EQ(0, r.status) << r;
  EXPECT_NE(std::string::npos, r.out.find("texture 'wall\\x1b[2J'")) << r;
  EXPECT_NE(std::string::npos, r.out.find("shader 's\\x07\\x9b'")) << r;
  EXPECT_NE(std::string::npos, r.out.find("source 'lvl\\x0d\\x0a'\n")) << r;
  // SmallModel gives 'wall' to two children. Renaming the first one's texture gives the new name
  // an entry of its own with a count of one.
  EXPECT_NE(std::string::npos, r.out.find("  'wall\\x1b[2J': 1 child\n")) << r;
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be negative
  // and fail the comparison.
  for (char ch : r.out) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r;

  RunResult json = RunExecutable(OGFINFO_EXE, dir, {"--json", "in.ogf"});
  EXPECT_EQ(0, json.status) << json;
  EXPECT_NE(std::string::npos, json.out.find("\"wall\\u001b[2J\"")) << json;
  nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ("wall\x1b[2J", doc["children"][0]["texture"]);
  EXPECT_EQ("s\a\xEF\xBF\xBD", doc["children"][1]["shader"]);  // the stray byte as U+FFFD

  // A file name with an escape in a message.
  RunResult missing = RunExecutable(OGF2GLTF_EXE, dir, {"no\x1b]0;x\a.ogf", "o.glb"});
  EXPECT_EQ(1, missing.status) << missing;
  EXPECT_EQ("ogf2gltf: cannot read 'no\\x1b]0;x\\x07.ogf': No such file or directory\n",
            missing.err);
}

TEST(Toolset, OgfinfoJsonHoldsTheListing) {
  TempFolder dir;
  // The builder's result is kept, not just its bytes, because it also records where each child's
  // indices lie. The damaged copy further down is made from that.
  ogftest::OgfBytes b = BuildOgf(SmallModel());
  WriteFile(dir / "small.ogf", b.bytes);
  RunResult r = RunExecutable(OGFINFO_EXE, dir, {"--json", "small.ogf"});
  ASSERT_EQ(0, r.status) << r;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ("small.ogf", doc["file"]);
  EXPECT_EQ(b.bytes.size(), doc["bytes"].get<size_t>());
  EXPECT_EQ(4, doc["root"]["format"]);
  // Comparing with parsed JSON compares numbers by value, so it does not matter whether the
  // listing writes -10 or -10.0.
  EXPECT_EQ(nlohmann::json::parse("[-10, -20, -30]"), doc["root"]["bbox"]["min"]);
  EXPECT_EQ("test_level\\test_level.object", doc["description"]["source"]);
  ASSERT_EQ(3u, doc["description"]["creators"].size());
  ASSERT_EQ(3u, doc["children"].size());
  EXPECT_EQ("floor", doc["children"][1]["texture"]);
  EXPECT_EQ("def_vertex", doc["children"][1]["shader"]);
  EXPECT_EQ(4, doc["children"][1]["vertices"]);
  EXPECT_EQ(6, doc["children"][1]["indices"]);
  EXPECT_EQ(false, doc["children"][1]["damaged"]);
  // The totals agree with each other: 15 indices make 5 triangles. Child 1 contributes 4 of the
  // vertices and 6 of the indices, which leaves 7 and 9 for the other two.
  EXPECT_EQ(
      nlohmann::json::parse(
          R"({"children": 3, "vertices": 11, "indices": 15, "triangles": 5, "unused_vertices": 0})"),
      doc["totals"]);
  // This is an array, so its order counts as well: wall with two children comes before floor with
  // one.
  EXPECT_EQ(nlohmann::json::parse(
                R"([{"name": "wall", "children": 2}, {"name": "floor", "children": 1}])"),
            doc["textures"]);
  EXPECT_EQ(0, doc["problem_count"]);
  // Without --check the count is present but the list is left out altogether, not written as an
  // empty array.
  EXPECT_FALSE(doc.contains("problems"));

  // With --check the problems are listed, and the status says there are some.
  ogftest::PutU16(b.bytes, b.child[1].first_index + 4, 4);
  WriteFile(dir / "bad.ogf", b.bytes);
  RunResult bad = RunExecutable(OGFINFO_EXE, dir, {"--check", "--json", "bad.ogf"});
  EXPECT_EQ(2, bad.status) << bad;
  nlohmann::json checked = nlohmann::json::parse(bad.out);
  ASSERT_EQ(1u, checked["problems"].size());
  // Indices are two bytes wide, so index 2 lies 4 bytes after the first. Its new value 4 is the
  // smallest one out of range for 4 vertices, numbered 0 to 3, and the offset reported is that of
  // the index itself in the file.
  EXPECT_EQ(b.child[1].first_index + 4, checked["problems"][0]["offset"].get<size_t>());
  EXPECT_EQ("child 1: index 2 is 4, not below the vertex count 4", checked["problems"][0]["text"]);

  // Not a model: no document, the reason on standard error.
  WriteFile(dir / "text.ogf", {'a', 'b'});
  RunResult text = RunExecutable(OGFINFO_EXE, dir, {"--json", "text.ogf"});
  EXPECT_EQ(1, text.status) << text;
  EXPECT_EQ("", text.out);
  // Only the beginning of the message is compared, so the reason after the colon may be reworded
  // freely.
  EXPECT_EQ(0u, text.err.find("ogfinfo: 'text.ogf' is not a model file: ")) << text;
}

// The manual pages are made from --help: every option the help names is in the page.
TEST(Toolset, ManualPagesSayWhatTheHelpSays) {
  // An empty folder name in the macro means no pages were built, so there is nothing to compare.
  if (std::string(MORVANE_MAN_DIR).empty()) GTEST_SKIP() << "help2man is not installed";
  TempFolder dir;
  for (const Tool& t : kTools) {
    SCOPED_TRACE(t.name);
    fs::path page = fs::path(MORVANE_MAN_DIR) / (std::string(t.name) + ".1");
    std::vector<uint8_t> bytes = ReadFile(page);
    std::string text(bytes.begin(), bytes.end());
    // Only the title's first letter is checked, in upper case: for ogfinfo the page has to contain
    // ".TH O".
    EXPECT_NE(std::string::npos, text.find(std::string(".TH ") + char(std::toupper(t.name[0]))));
    std::string help = RunExecutable(t.exe, dir, {"--help"}).out;
    std::istringstream words(help);
    for (std::string w; words >> w;) {
      // Takes words that start with two dashes, wherever they stand in the help, and passes over a
      // bare "--", which names no option.
      if (w.rfind("--", 0) != 0 || w.size() < 3) continue;
      // Cuts off a value or punctuation attached to the name: "--size=N" becomes "--size" and
      // "--help'" becomes "--help". A word with none of these characters is kept whole.
      std::string name = w.substr(0, w.find_first_of(",=.)'"));
      std::string roff;
      // The page source writes a literal dash as "\-", so "--json" has to be looked up as
      // "\-\-json"; the plain spelling would not be found there.
      for (char ch : name) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
      EXPECT_NE(std::string::npos, text.find(roff)) << name << " is not in " << page;
    }
    EXPECT_NE(std::string::npos, text.find("Exit status:")) << page;
  }
}

}  // namespace
}  // namespace morvane
