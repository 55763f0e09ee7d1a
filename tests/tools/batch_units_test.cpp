// morvane-batch's parts: text made safe for each place it goes, the trace scan, the model
// counts, the level scan, the summary and the report page as text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "batch/level_scan.h"
#include "batch/model_counts.h"
#include "batch/summary.h"
#include "batch/text.h"
#include "batch/trace_scan.h"
#include "batch/write_file.h"
#include "ogf/ogf_builder.h"
#include "support/test_support.h"

namespace morvane::batch {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteFile;

// Bad input is replaced byte by byte, not sequence by sequence. Every byte that is no part of a
// valid character becomes its own U+FFFD (EF BF BD), so the three bytes of an encoded surrogate
// give three marks and a character cut after E2 82 gives two.
TEST(BatchText, ValidUtf8KeepsValidTextAndReplacesEveryBadByte) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ascii", "maps/l01", "maps/l01"},
      {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"four-byte", "\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},
      {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
      {"latin-1 byte", "caf\xE9", "caf\xEF\xBF\xBD"},
      {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"ff and fe", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, ValidUtf8(c.in)) << c.name;
}

// Where ValidUtf8 puts U+FFFD, Printable writes a lower-case \xNN, so the reader still sees which
// byte was there. Being valid UTF-8 is not enough to be kept: C2 9B decodes to a control
// character, and both its bytes are escaped.
TEST(BatchText, PrintableKeepsOneLineAndNoTerminalControls) {
  EXPECT_EQ("maps/l01", Printable("maps/l01"));
  EXPECT_EQ("a\\x0ab\\x0dc", Printable("a\nb\rc"));
  EXPECT_EQ("\\x1b[2Jx", Printable("\x1B[2Jx"));
  EXPECT_EQ("\\x7f\\xc2\\x9b", Printable("\x7F\xC2\x9B"));  // DEL and the C1 control CSI
  EXPECT_EQ("caf\xC3\xA9 \\xff", Printable("caf\xC3\xA9 \xFF"));
}

// Markup characters become entities, while control and invalid bytes take the \xNN form that
// Printable uses. The sample with a NUL passes its length of 10, since a std::string built from
// the bare literal would end at that NUL.
TEST(BatchText, HtmlEscapeLeavesNoMarkup) {
  EXPECT_EQ("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39;",
            HtmlEscape("<script>alert(\"x\")</script> & 'q'"));
  // Control characters read as in the table, not as nothing.
  EXPECT_EQ("a\\x00b\\x1b[1mc\\x09d", HtmlEscape(std::string("a\0b\x1B[1mc\td", 10)));
  EXPECT_EQ("\\xff&lt;", HtmlEscape("\xFF<"));
}

// Width follows neither bytes nor code points. The Cyrillic word is 14 bytes in 7 columns, the
// combining accent adds no column to its letter, each Chinese character takes two, and an invalid
// byte takes one.
TEST(BatchText, DisplayWidthCountsTheColumnsATerminalGives) {
  struct Case {
    const char* name;
    std::string text;
    size_t width;
  } cases[] = {
      {"ascii", "maps/l01", 8},
      {"latin", "caf\xC3\xA9", 4},
      {"combining accent", "cafe\xCC\x81", 4},
      {"cyrillic", "\xD0\xA3\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD0\xBD\xD1\x8C", 7},
      {"chinese", "\xE5\x9C\xB0\xE5\x9B\xBE", 4},
      {"full-width A", "\xEF\xBC\xA1", 2},
      {"emoji", "\xF0\x9F\x99\x82", 2},
      {"invalid byte", "a\xFF", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.width, DisplayWidth(c.text)) << c.name;
}

// Slashes stay, as they separate the folders of a relative link. Bytes are encoded as they stand,
// even invalid ones (FF gives %FF), because a link has to name the file on disk and not a repaired
// spelling of it.
TEST(BatchText, UrlPathEncodesEveryByteThatCouldEndOrChangeIt) {
  EXPECT_EQ("maps/l-01_a.b~c.png", UrlPath("maps/l-01_a.b~c.png"));
  EXPECT_EQ("a%20%231%3F%25.png", UrlPath("a #1?%.png"));
  EXPECT_EQ("c%3Ax/%22%3C%3E%27.log", UrlPath("c:x/\"<>'.log"));  // no scheme, no attribute end
  EXPECT_EQ("caf%C3%A9%FF", UrlPath("caf\xC3\xA9\xFF"));
}

// A marker counts only at the start of a line, after optional spaces and tabs. "ERR" needs its
// colon, and "!!!" further along in a line is ordinary text.
TEST(BatchTrace, WarningLinesAreTheOnesMorvaneCounts) {
  struct Case {
    const char* line;
    bool warning;
  } cases[] = {
      {"!!! shader table entry 2 has no '/'", true},
      {"  !!!! max sz = 10 reached", true},
      {"\t ERR: cannot open 'level'.", true},
      {"should not get here, D3D9VE.Type: 9", true},
      {"   unsupported version :(", true},
      {"obj ended beyond limit (i 3 szobj 4).", true},
      {"Type 0x0001, compress 0x0000, size 4", false},
      {"note: !!! inside a line", false},
      {"ERR without colon", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.warning, IsWarningLine(c.line)) << c.line;
}

// Only an 'o' in the first column followed by five digits counts as a listed object. That leaves
// o00000, o00001 and o00004, while the indented, four-digit and non-numeric lines are passed over.
TEST(BatchTrace, TheObjectsANormalConversionListsAreCounted) {
  TraceFindings f = ScanTrace(
      "o00000 - c,t,s 0x00, 'wood\\trim_001', 'lit', 18, 60\n"
      "o00001 - no texture\n"
      "  o00002 - indented: not the list\n"
      "o0003 - too few digits\n"
      "oxxxxx - not a number\n"
      "o00004 - c,t,s 0x07, 'trees/prop', 'detail', 18, 60\n"
      "level parse complete\n");
  EXPECT_EQ(3u, f.objects_listed);
  EXPECT_EQ(0u, ScanTrace("+mix_num 0: max_v=18, max_i=60\n").objects_listed);
}

// Equal lines join one group even when another warning stands between them: 73734 + 3 = 73737 in
// the first group, and with the single "!!! other" 73738 in all. Groups keep the order of first
// appearance, and their text loses its indent.
TEST(BatchTrace, RepeatedLinesAreOneGroupWithTheirCount) {
  std::string trace = "Trelix\n";
  for (int k = 0; k < 73734; ++k) trace += "should not get here, D3D9VE.Usage: 1\n";
  trace += "  !!! other\n";
  for (int k = 0; k < 3; ++k) trace += "should not get here, D3D9VE.Usage: 1\n";
  TraceFindings f = ScanTrace(trace);
  EXPECT_EQ(73738u, f.warning_count);
  ASSERT_EQ(2u, f.warnings.size());
  EXPECT_EQ("should not get here, D3D9VE.Usage: 1", f.warnings[0].line);
  EXPECT_EQ(73737u, f.warnings[0].count);
  EXPECT_EQ("!!! other", f.warnings[1].line);
  EXPECT_EQ(1u, f.warnings[1].count);
}

TEST(BatchTrace, ScanCountsAllKeepsTheFirstTenAndTheFirstError) {
  std::string trace = "Trelix level (2xxx+) parser-converter [201106xx]\n";
  for (int k = 0; k < 12; ++k) trace += "  !!! warning " + std::to_string(k) + "  \n";
  // A carriage return ends a line here just as a newline does. The middle piece starts with "50"
  // and is no warning, but the last piece starts with "!!!" and is one.
  trace += "....\r50 !!! not a warning\r!!! after a progress mark\n";
  trace += "ERR: cannot write 'x'.\nERR: second\n\n   \n";
  TraceFindings f = ScanTrace(trace);
  // 12 numbered warnings, 1 after the progress mark and 2 ERR lines make 15. The total goes on
  // past the groups that are kept, and first_error is found although ten other groups came before
  // it.
  EXPECT_EQ(15u, f.warning_count);
  ASSERT_EQ(kShownWarnings, f.warnings.size());
  EXPECT_EQ("!!! warning 0", f.warnings[0].line);
  EXPECT_EQ("!!! warning 9", f.warnings[9].line);
  EXPECT_EQ(1u, f.warnings[9].count);
  EXPECT_EQ("ERR: cannot write 'x'.", f.first_error);
  // The blank lines at the end of the trace don't count as the last line.
  EXPECT_EQ("ERR: second", f.last_line);

  // Without a warning first_error stays empty, but last_line is still filled in, so an empty
  // first_error is what tells the two kinds of trace apart.
  TraceFindings clean = ScanTrace("Trelix\nloading OK\nwriting 'a.ogf' [v 3, i 3] OK\n");
  EXPECT_EQ(0u, clean.warning_count);
  EXPECT_TRUE(clean.first_error.empty());
  EXPECT_EQ("writing 'a.ogf' [v 3, i 3] OK", clean.last_line);
}

TEST(BatchModelCounts, CountsChildrenVerticesAndTrianglesOfAWrittenModel) {
  ogftest::TestOgf model = ogftest::SmallModel();  // a triangle and two squares
  std::vector<uint8_t> bytes = ogftest::BuildOgf(model).bytes;
  ModelCounts c = CountModel(bytes.data(), bytes.size());
  ASSERT_TRUE(c.readable);
  EXPECT_EQ(3u, c.children);
  // 3 + 4 + 4 vertices, and 1 + 2 + 2 triangles.
  EXPECT_EQ(11u, c.vertices);
  EXPECT_EQ(5u, c.triangles);
  EXPECT_EQ(bytes.size(), c.file_bytes);

  // A shortened model must be refused at each of these lengths, down to nothing at all and up to
  // one missing byte. Otherwise the counts of part of a model would pass for those of the whole.
  for (size_t cut : {size_t{0}, size_t{7}, bytes.size() / 2, bytes.size() - 1}) {
    ModelCounts part = CountModel(bytes.data(), cut);
    EXPECT_FALSE(part.readable) << cut;
  }
  TempFolder dir;
  WriteFile(dir / "m.ogf", bytes);
  ModelCounts from_file = CountModelFile((dir / "m.ogf").string());
  EXPECT_TRUE(from_file.readable);
  EXPECT_EQ(c.vertices, from_file.vertices);
  // A missing file gives counts marked unreadable, so callers test readable before they use the
  // numbers.
  EXPECT_FALSE(CountModelFile((dir / "missing.ogf").string()).readable);

  // Children far larger than the reader's window, with long names: read from the file as from
  // memory.
  ogftest::TestOgf big;
  for (uint32_t k = 0; k < 5; ++k) {
    ogftest::TestChild child = model.children[1];
    child.id = k;
    // The names grow from 300 to 700 characters, so the children differ in size and don't all
    // start at the same place within a read window.
    child.texture = std::string(300 + 100 * k, 't');
    // The argument refers to an element of the vector that is growing. push_back allows this even
    // when it has to reallocate; reserving or resizing by hand around a kept reference would not.
    for (int n = 0; n < 2000; ++n) child.vertices.push_back(child.vertices[n % 4]);
    // The indices stay below 7, well inside the 2004 vertices. With the square's own 6 they come
    // to 3006, or 1002 triangles a child.
    for (int n = 0; n < 3000; ++n) child.indices.push_back(static_cast<uint16_t>(n % 7));
    big.children.push_back(child);
  }
  std::vector<uint8_t> big_bytes = ogftest::BuildOgf(big).bytes;
  WriteFile(dir / "big.ogf", big_bytes);
  ModelCounts in_memory = CountModel(big_bytes.data(), big_bytes.size());
  ModelCounts in_file = CountModelFile((dir / "big.ogf").string());
  EXPECT_TRUE(in_file.readable);
  EXPECT_EQ(5u, in_file.children);
  EXPECT_EQ(5u * 2004, in_file.vertices);
  EXPECT_EQ(in_memory.vertices, in_file.vertices);
  EXPECT_EQ(in_memory.triangles, in_file.triangles);
  EXPECT_EQ(5u * (3006 / 3), in_file.triangles);
  // Only the end of the last child is lost, yet the whole file has to be refused and not counted
  // as four good children.
  std::vector<uint8_t> cut(big_bytes.begin(), big_bytes.end() - 10);
  WriteFile(dir / "cut.ogf", cut);
  EXPECT_FALSE(CountModelFile((dir / "cut.ogf").string()).readable);
}

// Keeps the order of the scan, so that comparing the result with a list also checks the sorting.
std::vector<std::string> Names(const LevelScan& s) {
  std::vector<std::string> out;
  for (const LevelFolder& lf : s.levels) out.push_back(lf.name);
  return out;
}

// Makes the parent folders first, so a test can name a deep path in one call. The default of no
// bytes is enough for a level to be found, since the scan asks for a file and not for content.
void Touch(const fs::path& p, size_t bytes = 0) {
  fs::create_directories(p.parent_path());
  WriteFile(p, std::vector<uint8_t>(bytes, 1));
}

// Sorting part by part puts "a/b" before "a-c". Compared as plain strings they would come the
// other way round, because '-' sorts before '/'. The scan also goes on below a folder that is
// itself a level, which is how "a/b/deeper/x" is found.
TEST(BatchLevelScan, FindsEveryLevelFolderSortedPartByPart) {
  TempFolder root;
  Touch(root / "b" / "level", 10);
  Touch(root / "b" / "level.geom", 5);
  Touch(root / "b" / "level.cform", 3);
  Touch(root / "a-c" / "level");
  Touch(root / "a" / "level");
  Touch(root / "a" / "b" / "level");
  Touch(root / "a" / "b" / "deeper" / "x" / "level");
  Touch(root / "nolevel" / "level.geom");
  fs::create_directories(root / "folder-named-level" / "level");  // a folder, not a file
  LevelScan s = FindLevels(root.path(), {});
  EXPECT_EQ((std::vector<std::string>{"a", "a/b", "a/b/deeper/x", "a-c", "b"}), Names(s));
  EXPECT_TRUE(s.problems.empty());
  // The input size adds up the level's files: 10 + 5 + 3 bytes for "b", the last in order.
  EXPECT_EQ(18u, s.levels.back().input_bytes);
  EXPECT_EQ(root.path() / "a" / "b", s.levels[1].dir);
}

TEST(BatchLevelScan, FollowsNoFolderLinkAndSkipsTheOutputFolder) {
  TempFolder root;
  Touch(root / "real" / "level");
  fs::create_directory_symlink(root / "real", root / "linked");
  // A link back to the root: a scan that followed it would find the same levels again under ever
  // longer names.
  fs::create_directory_symlink(root.path(), root / "real" / "loop");
  Touch(root / "out" / "old" / "level");
  Touch(root / "elsewhere" / "data");
  fs::create_symlink(root / "elsewhere" / "data", root / "elsewhere" / "level");  // a file link
  // The second argument is the folder to leave out, so the level below "out" from an earlier run
  // is not taken as input. A link to a file is accepted where a link to a folder is not, and that
  // makes "elsewhere" a level.
  LevelScan s = FindLevels(root.path(), root / "out");
  EXPECT_EQ((std::vector<std::string>{"elsewhere", "real"}), Names(s));
}

// The root's path relative to itself has no usable name, so its folder name is used; folders below
// keep names relative to the root ("sub", not "maps/sub"). A trailing slash leaves an fs::path
// with an empty filename, which is why that spelling is tried too.
TEST(BatchLevelScan, TheRootItselfIsNamedAfterItsFolder) {
  TempFolder root;
  Touch(root / "maps" / "level");
  Touch(root / "maps" / "sub" / "level");
  LevelScan s = FindLevels(root / "maps", {});
  EXPECT_EQ((std::vector<std::string>{"maps", "sub"}), Names(s));
  LevelScan slash = FindLevels((root / "maps").string() + "/", {});
  EXPECT_EQ((std::vector<std::string>{"maps", "sub"}), Names(slash));
}

// An unreadable root comes back as an entry in problems, with no exception. A caller that looks
// only at levels could not tell it from an empty folder.
TEST(BatchLevelScan, AFolderThatCannotBeReadIsReported) {
  TempFolder root;
  LevelScan s = FindLevels(root / "missing", {});
  EXPECT_TRUE(s.levels.empty());
  ASSERT_EQ(1u, s.problems.size());
  EXPECT_NE(std::string::npos, s.problems[0].find("cannot read folder")) << s.problems[0];
}

LevelResult Result(const std::string& name, uint64_t input_bytes, Outcome outcome, int exit_status,
                   double seconds) {
  LevelResult r;
  r.level.name = name;
  r.level.dir = "/levels/" + name;
  r.level.input_bytes = input_bytes;
  r.finished = true;
  // Every step starts as not made, so a sample level offers an output file only where its flag is
  // set afterwards.
  r.made.assign(kStepCount, false);
  r.outcome = outcome;
  r.exit_status = exit_status;
  r.seconds = seconds;
  return r;
}

// Four levels as the runner would leave them (clean, with warnings, failed, killed), for the
// summary and the page.
BatchRun SampleRun() {
  BatchRun run;
  // More digits than the summary keeps, to show the rounding to 1.235.
  run.seconds = 1.23456;
  LevelResult ok = Result("maps/ok", 1000, Outcome::kOk, 0, 0.5);
  // In member order: readable, children, vertices, triangles, file bytes. The numbers all differ,
  // so a swapped field would show up in the JSON checks.
  ok.counts = {true, 3, 12, 4, 500};
  // Set for this level alone. The others leave it unset, which the summary has to write as null
  // and not as 0.
  ok.objects_read = 7;
  ok.new_log = ok.made[0] = ok.made[1] = ok.made[2] = true;
  LevelResult warn =
      Result("caf\xE9 <b id=\"injected\">x</b> & 'q' #1", 2000, Outcome::kWarnings, 2, 0.25);
  warn.counts = {true, 1, 3, 1, 200};
  // Nine groups of one line and one of 73734 cover 73743 lines. The warning_count of 73745 below
  // leaves 2 uncovered, which the page reports as more lines in the log. Each text carries markup,
  // a control byte and an invalid byte.
  for (int k = 0; k < 10; ++k) {
    warn.warnings.push_back(
        {"!!! <script>alert(" + std::to_string(k) + ")</script>\x01\xFF", k == 1 ? 73734u : 1u});
  }
  warn.warning_count = 73745;
  warn.first_line = warn.warnings[0].line;
  warn.new_log = warn.made[0] = warn.made[2] = true;
  LevelResult failed = Result("z/failed", 300, Outcome::kFailed, 1, 0.125);
  failed.failed_step = "morvane";
  failed.first_line = "ERR: cannot open 'level.GEOM'.";
  failed.warning_count = 1;
  failed.warnings = {{failed.first_line, 1}};
  failed.new_failed_log = true;
  // A killed process has no exit status of its own: -1 stands in for it and signal holds the
  // cause. The summary then gives null for exit_status and the signal's name.
  LevelResult killed = Result("z/killed", 400, Outcome::kFailed, -1, 0.0625);
  killed.failed_step = "morvane";
  killed.signal = 11;
  killed.first_line = "killed by signal SIGSEGV (Segmentation fault)";
  killed.new_failed_log = true;
  // The positions matter: later tests use 0 to 3 as levels, as card indices and as the expected
  // order, and shorten the list from its end.
  run.results = {ok, warn, failed, killed};
  return run;
}

BatchSettings SampleSettings() {
  BatchSettings s;
  s.mode = 5;
  s.jobs = 3;
  s.wanted = {true, true, true};
  s.out_dir = "/out";
  return s;
}

// Lives at namespace scope because BatchReport keeps a pointer to the settings; a local inside
// SampleReport would be gone when the report is used.
const BatchSettings kSample = SampleSettings();

// The report points to the run and doesn't copy it, so the caller's run has to outlive the report.
// The fields are filled by position and must follow the order of the struct.
BatchReport SampleReport(const BatchRun& run) {
  return BatchReport{"9.8.7",
                     "2026-12-21 18:16:05 UTC",
                     {"morvane-batch", "--preview", "my levels", "out"},
                     &kSample,
                     "/levels",
                     "/out",
                     false,
                     &run};
}

TEST(BatchSummary, JsonHoldsEveryLevelAndParses) {
  BatchRun run = SampleRun();
  std::string text = SummaryJson(SampleReport(run));
  nlohmann::json j = nlohmann::json::parse(text);  // throws on invalid UTF-8 or syntax
  EXPECT_EQ("morvane-batch", j["tool"]);
  EXPECT_EQ("9.8.7", j["version"]);
  EXPECT_EQ(5, j["mode"]);
  // One failed level is enough for status 1, even though others ended well or with warnings.
  EXPECT_EQ(1, j["status"]);
  EXPECT_DOUBLE_EQ(1.235, j["seconds"].get<double>());
  EXPECT_EQ(4, j["totals"]["levels"]);
  EXPECT_EQ(1, j["totals"]["ok"]);
  EXPECT_EQ(1, j["totals"]["warnings"]);
  EXPECT_EQ(2, j["totals"]["failed"]);
  // 12 + 3: levels without readable counts add nothing to the totals.
  EXPECT_EQ(15, j["totals"]["vertices"]);
  const auto& l = j["levels"];
  ASSERT_EQ(4u, l.size());
  EXPECT_EQ("maps/ok", l[0]["name"]);
  EXPECT_EQ("ok", l[0]["status"]);
  EXPECT_EQ(3, l[0]["children"]);
  EXPECT_EQ(7, l[0]["objects_read"]);
  EXPECT_TRUE(l[1]["objects_read"].is_null());
  EXPECT_EQ(12, l[0]["vertices"]);
  EXPECT_EQ(4, l[0]["triangles"]);
  EXPECT_EQ(500, l[0]["ogf_bytes"]);
  EXPECT_EQ("maps/ok.ogf", l[0]["files"]["ogf"]);
  EXPECT_EQ("maps/ok.glb", l[0]["files"]["glb"]);
  EXPECT_TRUE(l[0]["files"]["failed_log"].is_null());
  EXPECT_TRUE(l[0]["first_problem"].is_null());
  // In the JSON the bad byte becomes U+FFFD and the markup stays as it is, since HTML escaping
  // belongs to the page alone.
  EXPECT_EQ("caf\xEF\xBF\xBD <b id=\"injected\">x</b> & 'q' #1", l[1]["name"]);
  EXPECT_EQ("warnings", l[1]["status"]);
  EXPECT_EQ(2, l[1]["exit_status"]);
  EXPECT_EQ(73745, l[1]["warning_count"]);
  ASSERT_EQ(10u, l[1]["warnings"].size());
  EXPECT_EQ(73734, l[1]["warnings"][1]["count"]);
  // The parser has turned the escape back into the real control byte here. The last check of this
  // test looks at the raw text, where that byte must not occur.
  EXPECT_EQ("!!! <script>alert(0)</script>\x01\xEF\xBF\xBD", l[1]["first_problem"]);
  EXPECT_EQ("failed", l[2]["status"]);
  EXPECT_EQ("morvane", l[2]["failed_step"]);
  EXPECT_TRUE(l[2]["vertices"].is_null());
  EXPECT_TRUE(l[2]["files"]["ogf"].is_null());
  EXPECT_EQ("z/failed.failed.log", l[2]["files"]["failed_log"]);
  EXPECT_EQ("SIGSEGV", l[3]["signal"]);
  EXPECT_TRUE(l[3]["exit_status"].is_null());
  EXPECT_EQ(text.find('\x01'), std::string::npos);  // control characters are escaped
}

// Cutting the list to two drops both failures and leaves the warning to decide; cutting it to one
// leaves only the clean level.
TEST(BatchSummary, StatusIsTwoWithWarningsAndZeroWhenClean) {
  BatchRun run = SampleRun();
  run.results.resize(2);
  EXPECT_EQ(2, nlohmann::json::parse(SummaryJson(SampleReport(run)))["status"]);
  run.results.resize(1);
  EXPECT_EQ(0, nlohmann::json::parse(SummaryJson(SampleReport(run)))["status"]);
}

// Moves on by one byte after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(BatchReportPage, IsSelfContainedAndEscapesEveryUntrustedText) {
  BatchRun run = SampleRun();
  std::string html = ReportHtml(SampleReport(run), "/out");
  EXPECT_EQ(4u, Count(html, "<article class=\"card\""));
  EXPECT_EQ(1u, Count(html, "<script"));  // the page's own, nothing from a name or a line
  EXPECT_EQ(0u, Count(html, "<b id="));
  EXPECT_EQ(0u, Count(html, "http://"));
  EXPECT_EQ(0u, Count(html, "https://"));
  EXPECT_EQ(0u, Count(html, "@import"));
  EXPECT_EQ(0u, Count(html, "\x01"));
  // The page shows the invalid byte as \xe9, where the summary has U+FFFD.
  EXPECT_NE(
      std::string::npos,
      html.find("caf\\xe9 &lt;b id=&quot;injected&quot;&gt;x&lt;/b&gt; &amp; &#39;q&#39; #1"));
  EXPECT_NE(std::string::npos, html.find("&lt;script&gt;alert(3)&lt;/script&gt;"));
  EXPECT_EQ(ValidUtf8(html), html);
  // Links are relative to the page and percent-encoded.
  EXPECT_NE(std::string::npos, html.find("href=\"maps/ok.ogf\""));
  // The link carries the raw byte as %E9 and so still names the real file, although the text
  // beside it shows the escaped form.
  EXPECT_NE(
      std::string::npos,
      html.find(
          "src=\"caf%E9%20%3Cb%20id%3D%22injected%22%3Ex%3C/b%3E%20%26%20%27q%27%20%231.png\""));
  EXPECT_NE(std::string::npos, html.find("href=\"z/failed.failed.log\""));
  // A failed level made no model, so the page must not link to one; its failed log is linked
  // instead.
  EXPECT_EQ(0u, Count(html, "href=\"z/failed.ogf\""));
  EXPECT_NE(std::string::npos, html.find("and 2 more lines in the log"));
  // A line the trace repeats is shown once, with its count.
  EXPECT_NE(std::string::npos, html.find("&lt;script&gt;alert(1)&lt;/script&gt;\\x01\\xff <span "
                                         "class=\"count\">\xC3\x97"
                                         "73 734</span>"));
  // The count sign in the literal above ends its string after \x97, because a hex escape would
  // otherwise swallow the digits that follow it.
  EXPECT_EQ(1u, Count(html, "alert(1)"));
  // The picture opens at full size.
  EXPECT_NE(std::string::npos, html.find("<a class=\"pic\" href=\"maps/ok.png\""));
  // The head: when, how and by which version.
  EXPECT_NE(std::string::npos, html.find("2026-12-21 18:16:05 UTC &middot; mode 5 &middot; "
                                         "morvane-batch 9.8.7"));
  // The argument with a space is quoted as for a shell, and those quotes are then escaped for
  // HTML.
  EXPECT_NE(std::string::npos, html.find("<code>morvane-batch --preview &#39;my levels&#39; out"));
  EXPECT_NE(std::string::npos, html.find("data-filter=\"failed\""));
  EXPECT_NE(std::string::npos, html.find("<input type=\"search\""));
  EXPECT_NE(std::string::npos,
            html.find("<dt>objects read</dt><dd>7</dd><dt>children written</dt><dd>3</dd>"));
  // A page in another folder links back to the outputs.
  std::string elsewhere = ReportHtml(SampleReport(run), "/pages/batch");
  // From /pages/batch the way to /out is two folders up and then down into "out".
  EXPECT_NE(std::string::npos, elsewhere.find("href=\"../../out/maps/ok.ogf\""));
}

TEST(BatchReportPage, FailedLevelsComeFirstByDefault) {
  BatchRun run = SampleRun();
  std::vector<size_t> order = DefaultOrder(run.results);
  // The result holds positions in run.results: both failures, then the level with warnings, then
  // the clean one.
  EXPECT_EQ((std::vector<size_t>{2, 3, 1, 0}), order);
  std::string html = ReportHtml(SampleReport(run), "/out");
  // data-index is the level's place in run.results and not on the page, so the offset of each card
  // tells where that level was drawn.
  auto card = [&](int index) {
    return html.find("<article class=\"card\" data-index=\"" + std::to_string(index) + "\"");
  };
  size_t ok = card(0), warn = card(1), failed = card(2), killed = card(3);
  // Checking this one offset is enough. npos is the largest size_t, so the chain of comparisons
  // below would fail if any of the other cards were missing.
  ASSERT_NE(std::string::npos, ok);
  EXPECT_LT(failed, killed);
  EXPECT_LT(killed, warn);
  EXPECT_LT(warn, ok);
}

TEST(BatchReportPage, WritesAtomically) {
  TempFolder dir;
  std::string error;
  // The folder "sub" doesn't exist yet, so the write has to create it.
  ASSERT_TRUE(WriteAtomically(dir / "sub" / "r.html", "one", error)) << error;
  ASSERT_TRUE(WriteAtomically(dir / "sub" / "r.html", "two", error)) << error;
  // After the second write only the target is left, with no temporary file beside it.
  EXPECT_EQ((std::vector<std::string>{"r.html"}), test::ListFiles(dir / "sub"));
  // The parent of this path is a regular file, so no folder can be made there and the call has to
  // fail with a message.
  EXPECT_FALSE(WriteAtomically(dir / "sub" / "r.html" / "x", "three", error));
  EXPECT_NE(std::string::npos, error.find("cannot create")) << error;
  // A device is written into, not replaced.
  EXPECT_TRUE(WriteAtomically("/dev/null", "four", error)) << error;
}

}  // namespace
}  // namespace morvane::batch
