// morvane-batch end to end, around its outputs: names that clash, outputs that are inputs, the
// leftovers of a batch that died, one batch per folder, --update, stale files, the programs it
// runs and what it passes them, and names that a terminal must not see raw.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tools/batch_levels.h"

namespace morvane {
namespace {

using namespace batchtest;
using test::FileExists;
using test::ReadFile;
using test::RunExecutable;
using test::RunResult;
using test::TempFolder;

// Text that is not valid JSON makes parse throw, which gtest reports as a failure of the calling
// test.
nlohmann::json Summary(const fs::path& out) {
  return nlohmann::json::parse(ReadText(out / "summary.json"));
}

// Splits at newlines and drops them. A final newline adds no empty last line, but blank lines in
// between are kept: "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines, so a caller can
// tell the exact number of lines printed from the size.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Steps over the newline. After a last line without one, this is size() + 1, which still ends
    // the loop because the test is `<`.
    at = end + 1;
  }
  return lines;
}

// A run that is refused must exit with 1, print exactly the message given here and leave the
// output folder empty. The last check also covers the batch's own files, so neither a summary nor
// a lock file may remain.
TEST(BatchOutputs, NamesThatWouldClashAreRefusedBeforeAnythingIsConverted) {
  struct Case {
    const char* name;
    std::vector<std::string> levels;
    const char* message;
  } cases[] = {
      {"failed trace",
       {"x", "x.failed"},
       "morvane-batch: level 'x' and level 'x.failed' would both write 'x.failed.log'\n"},
      {"model and folder",
       {"x", "x.ogf/y"},
       "morvane-batch: level 'x' writes the file 'x.ogf', which level 'x.ogf/y' needs as a "
       "folder\n"},
  };
  for (const Case& c : cases) {
    // Fresh folders for each case, since levels left from one case would be found again in the
    // next and could clash there first.
    TempFolder levels, out;
    for (const std::string& l : c.levels) WriteLevel(levels / l, CleanLevel(1));
    RunResult r = RunBatch({levels.path().string(), out.path().string()});
    EXPECT_EQ(1, r.status) << c.name << "\n" << r;
    EXPECT_EQ(c.message, r.err) << c.name;
    EXPECT_TRUE(fs::is_empty(out.path())) << c.name;
  }
}

// Tries two routes to an input: a summary path given with --json that is a level's own file, and a
// file already in the output folder that is the same file on disk as an input.
TEST(BatchOutputs, NoOutputReplacesAnInputWhateverNameLeadsToIt) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(1));
  std::vector<uint8_t> cform = ReadFile(levels / "a" / "level.cform");
  RunResult r = RunBatch({"--json", (levels / "a" / "level.cform").string(), levels.path().string(),
                          out.path().string()});
  EXPECT_EQ(1, r.status) << r;
  EXPECT_NE(std::string::npos, r.err.find("is one of the levels' files under another name")) << r;
  // A hard link shares the file but not the path, so comparing paths cannot find it; the check has
  // to compare the files' identity. The name a.log is where level a's trace would go, and writing
  // there would overwrite level.geom.
  fs::create_hard_link(levels / "a" / "level.geom", out / "a.log");
  RunResult linked = RunBatch({levels.path().string(), out.path().string()});
  EXPECT_EQ(1, linked.status) << linked;
  EXPECT_NE(std::string::npos, linked.err.find("the output '" + (out / "a.log").string() + "'"))
      << linked;
  // Neither run may have touched the input, and the absent model shows that the refusal comes
  // before the conversion.
  EXPECT_EQ(cform, ReadFile(levels / "a" / "level.cform"));
  EXPECT_FALSE(FileExists(out / "a.ogf"));
}

TEST(BatchOutputs, TheNextRunRemovesWhatADeadBatchLeft) {
  TempFolder levels, out;
  WriteLevel(levels / "maps" / "a", CleanLevel(1));
  pid_t pid = fork();
  // _exit runs no exit handlers and flushes none of the output buffers copied from the parent, so
  // the child leaves no trace in the test's own output.
  if (pid == 0) _exit(0);
  int ws;
  waitpid(pid, &ws, 0);  // a batch that is gone
  std::string dead = std::to_string(pid);
  // Two half-written files and one staging folder with a model in it, all beside the outputs of
  // level maps/a and not at the top of the output folder. The cleanup therefore has to go down
  // into subfolders.
  std::vector<fs::path> left{out / ("maps/a.log.tmp-" + dead), out / ("maps/a.glb.tmp-" + dead),
                             out / ("maps/.morvane-batch.tmp-" + dead) / "a.ogf"};
  for (const fs::path& p : left) {
    fs::create_directories(p.parent_path());
    test::WriteFile(p, {1, 2, 3});
  }
  RunResult r = RunBatch({levels.path().string(), out.path().string()});
  EXPECT_EQ(0, r.status) << r;
  EXPECT_TRUE(TemporaryFiles(out).empty());
  EXPECT_TRUE(FileExists(out / "maps" / "a.ogf"));
}

TEST(BatchOutputs, ASecondBatchIntoTheSameFolderIsRefused) {
  TempFolder levels, out, marks;
  ToolFolder tools;
  // exec makes the sleep take over the script's process, so ending the converter ends the sleep
  // too and leaves no orphan behind for 30 seconds.
  tools.StandIn("morvane", "touch \"" + (marks / "started").string() + "\"\nexec sleep 30\n");
  WriteLevel(levels / "a", CleanLevel(1));
  // The first batch holds the folder while its level runs; the second tries then.
  RunResult r = RunExecutable(
      "/bin/bash", levels,
      {"-c",
       "\"$0\" -q \"$1\" \"$2\" & pid=$!; while [ ! -e \"$3\" ]; do sleep 0.05; done; "
       "\"$4\" \"$1\" \"$2\"; echo \"second $?\"; echo \"first $pid\"; kill -TERM $pid; wait $pid",
       tools.Batch(), levels.path().string(), out.path().string(), (marks / "started").string(),
       MORVANE_BATCH_EXE},
      60);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(2u, lines.size()) << r;
  EXPECT_EQ("second 1", lines[0]);
  // Skips the six characters of "first ", so "first 4711" gives "4711", the process id the refusal
  // must name.
  std::string first = lines[1].substr(6);
  EXPECT_EQ(0u, r.err.find("morvane-batch: '" + out.path().string() + "' is in use by process " +
                           first + "\n"))
      << r;
  RunResult after = RunBatch({levels.path().string(), out.path().string()});
  EXPECT_EQ(0, after.status) << after;  // the lock went with the first batch
}

// What people read (table, messages, page) must show the escape byte as the four characters \x1b.
// The JSON must give back the real name, so that a program reading it can find the folder.
TEST(BatchOutputs, ControlCharactersInNamesAreShownEscaped) {
  TempFolder levels, out;
  std::string name = "red\x1b[31mlevel";
  WriteLevel(levels / name, WarningLevel());
  RunResult r = RunBatch({levels.path().string(), out.path().string()});
  // Status 2 goes with levels that converted with warnings, as against 0 for clean ones and 1 for
  // a refusal or failure.
  EXPECT_EQ(2, r.status) << r;
  EXPECT_EQ(std::string::npos, r.out.find('\x1b'));
  EXPECT_EQ(std::string::npos, r.err.find('\x1b'));
  EXPECT_NE(std::string::npos, r.out.find("red\\x1b[31mlevel  warnings")) << r;
  // Parsing undoes the JSON escape, so this compares the real name; the next check looks at the
  // raw text of the file.
  EXPECT_EQ(name, Summary(out)["levels"][0]["name"]);  // JSON escapes it as \u001b
  EXPECT_NE(std::string::npos, ReadText(out / "summary.json").find("red\\u001b[31mlevel"));
  std::string page = ReadText(out / "report.html");
  EXPECT_EQ(std::string::npos, page.find('\x1b'));
  EXPECT_NE(std::string::npos, page.find("<h2>red\\x1b[31mlevel</h2>"));
}

TEST(BatchOutputs, TheTraceNamesTheFinalModelAlsoWhereItEscapesTheName) {
  TempFolder levels, out;
  ToolFolder tools;
  // A converter that shows the destination with its control characters escaped.
  tools.StandIn("morvane",
                "printf \"writing '%s'\\n\" \"$(printf '%s' \"$2\" | sed 's/\\x1b/\\\\x1b/g')\"\n"
                "exec \"" MORVANE_EXE "\" \"$@\" >/dev/null\n");
  WriteLevel(levels / "red\x1b[31mlevel", CleanLevel(1));
  RunResult r = RunBatch({levels.path().string(), out.path().string()}, levels, tools.Batch());
  EXPECT_EQ(0, r.status) << r;
  EXPECT_EQ("writing '" + out.path().string() + "/red\\x1b[31mlevel.ogf'\n",
            ReadText(out / "red\x1b[31mlevel.log"));
}

TEST(BatchOutputs, TheSummaryCanGoToStandardOutput) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(2));
  RunResult r = RunBatch({"--json", "-", levels.path().string(), out.path().string()});
  EXPECT_EQ(0, r.status) << r;
  nlohmann::json j = nlohmann::json::parse(r.out);  // nothing else on standard output
  EXPECT_EQ("a", j["levels"][0]["name"]);
  EXPECT_EQ(false, j["interrupted"]);
  // With "-" the summary goes to standard output instead of the file, while the report is still
  // written to the folder.
  EXPECT_FALSE(FileExists(out / "summary.json"));
  EXPECT_TRUE(FileExists(out / "report.html"));
}

// Writes to /dev/full fail with "no space left". Buffered output may meet that error only when it
// is flushed, so the batch has to check there too. The redirection covers the batch alone, which
// leaves the shell's echo free to report the status.
TEST(BatchOutputs, AStandardOutputThatCannotTakeTheTableOrTheSummaryIsAFailure) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(1));
  // The first round sends the table to standard output, the second the summary.
  for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--json", "-"}}) {
    std::vector<std::string> args{"-c", "\"$0\" \"$@\" >/dev/full; echo \"status $?\"",
                                  MORVANE_BATCH_EXE};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {levels.path().string(), out.path().string()});
    RunResult r = RunExecutable("/bin/sh", levels, args);
    EXPECT_EQ("status 1\n", r.out) << r;
    EXPECT_NE(std::string::npos,
              r.err.find("morvane-batch: cannot write to standard output: No space left on device"))
        << r;
  }
}

// Each step changes one thing and then looks at which levels were converted. The steps build on
// each other: every run leaves the outputs and the summary that the next one compares with, so
// their order matters.
TEST(BatchOutputs, UpdateConvertsOnlyWhatChanged) {
  TempFolder levels, out, marks;
  ToolFolder tools;
  // Each conversion leaves a mark named after its level.
  tools.StandIn("morvane", "touch \"" + marks.path().string() +
                               "/$(basename \"$PWD\")\"\nexec \"" MORVANE_EXE "\" \"$@\"\n");
  WriteLevel(levels / "a", CleanLevel(1));
  WriteLevel(levels / "b", WarningLevel());
  std::vector<std::string> args{"-u", levels.path().string(), out.path().string()};
  // Empties the marks first, so that converted() shows the latest run alone. The extra options go
  // in front of -u and the two folders.
  auto run = [&](std::vector<std::string> extra = {}) {
    fs::remove_all(marks.path());
    fs::create_directories(marks.path());
    extra.insert(extra.end(), args.begin(), args.end());
    return RunBatch(extra, levels, tools.Batch());
  };
  auto converted = [&] { return test::ListFiles(marks.path()); };
  RunResult first = run();
  EXPECT_EQ(2, first.status) << first;
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), converted());

  RunResult again = run();
  EXPECT_EQ(2, again.status) << again;  // b's warnings still stand
  EXPECT_TRUE(converted().empty());
  EXPECT_NE(std::string::npos, again.out.find("a      up to date")) << again;
  EXPECT_NE(std::string::npos,
            again.out.find("2 levels: 0 ok, 0 with warnings, 0 failed, 2 up to date"))
      << again;
  nlohmann::json s = Summary(out);
  // Nothing was converted in this run, so b's status and warning count must have been carried over
  // from the earlier summary.
  EXPECT_EQ(2, s["totals"]["up_to_date"]);
  EXPECT_EQ(true, s["levels"][1]["up_to_date"]);
  EXPECT_EQ("warnings", s["levels"][1]["status"]);
  EXPECT_EQ(1, s["levels"][1]["warning_count"]);

  // The new size is noticed even if the file's time happens to be the same as before.
  WriteLevel(levels / "a", CleanLevel(2));  // another size
  run();
  EXPECT_EQ((std::vector<std::string>{"a"}), converted());
  // A changed mode affects every level, including a, which was converted a moment ago.
  run({"-m", "0"});
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), converted());
#ifdef OGF2GLTF_EXE
  // The models are current, but the export now asked for was not part of the earlier runs.
  // Repeating the same options then converts nothing, and removing b's export brings back b alone.
  run({"-m", "0", "--glb"});
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), converted());
  run({"-m", "0", "--glb"});
  EXPECT_TRUE(converted().empty());
  fs::remove(out / "b.glb");
  run({"-m", "0", "--glb"});
  EXPECT_EQ((std::vector<std::string>{"b"}), converted());
#endif
}

#ifdef OGF2GLTF_EXE
// An a.glb left in place would belong to the earlier model and not to the one just written, so the
// batch has to remove it.
TEST(BatchOutputs, ALevelConvertedWithoutAnExportLosesTheOldExport) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(1));
  ASSERT_EQ(0, RunBatch({"--glb", levels.path().string(), out.path().string()}).status);
  ASSERT_TRUE(FileExists(out / "a.glb"));
  RunResult r = RunBatch({levels.path().string(), out.path().string()});
  EXPECT_EQ(0, r.status) << r;
  EXPECT_FALSE(FileExists(out / "a.glb"));
  EXPECT_TRUE(Summary(out)["levels"][0]["files"]["glb"].is_null());
}
#endif

TEST(BatchOutputs, TheConverterIsTheOneNamedElseBesideTheBatchElseOnPath) {
  TempFolder levels, out, elsewhere, alone;
  WriteLevel(levels / "a", CleanLevel(1));
  fs::path named = elsewhere / "my-morvane";
  std::string script = "#!/bin/sh\necho named > \"" + (elsewhere / "used").string() +
                       "\"\nexec \"" MORVANE_EXE "\" \"$@\"\n";
  // The script also needs the execute permission set below, or the batch could not start it.
  test::WriteFile(named, std::vector<uint8_t>(script.begin(), script.end()));
  fs::permissions(named, fs::perms::owner_all);
  RunResult r =
      RunBatch({"--morvane", named.string(), levels.path().string(), out.path().string()});
  EXPECT_EQ(0, r.status) << r;
  EXPECT_TRUE(FileExists(elsewhere / "used"));

  // A batch with nothing beside it finds the converter on PATH.
  fs::copy_file(MORVANE_BATCH_EXE, alone / "morvane-batch");
  // PATH is replaced entirely by the folder of the real converter. The batch itself is started by
  // its full path, so PATH serves only its search for the converter. Each run gets its own
  // subfolder for outputs.
  RunResult on_path = RunExecutable(
      "/bin/sh", levels,
      {"-c", "PATH=\"$0\" exec \"$1\" \"$2\" \"$3\"", fs::path(MORVANE_EXE).parent_path().string(),
       (alone / "morvane-batch").string(), levels.path().string(), (out / "2").string()});
  EXPECT_EQ(0, on_path.status) << on_path;
  RunResult nowhere = RunExecutable(
      "/bin/sh", levels,
      {"-c", "PATH=/nonexistent exec \"$0\" \"$1\" \"$2\"", (alone / "morvane-batch").string(),
       levels.path().string(), (out / "3").string()});
  EXPECT_EQ(1, nowhere.status) << nowhere;
  EXPECT_NE(std::string::npos,
            nowhere.err.find("converting needs morvane, which is neither beside morvane-batch"))
      << nowhere;
}

// The widest names take four columns, followed by a gap of three, so every status starts at column
// seven. The Chinese name has six bytes but four columns and gets three spaces; the Cyrillic one
// has four bytes but two columns and gets five. Padding by bytes would misplace both.
TEST(BatchOutputs, TheTableAlignsNamesByTheirWidthOnScreen) {
  TempFolder levels, out;
  WriteLevel(levels / "\xE5\x9C\xB0\xE5\x9B\xBE", CleanLevel(1));  // two wide characters
  WriteLevel(levels / "\xD0\xA3\xD1\x80", CleanLevel(1));          // two narrow ones
  WriteLevel(levels / "abcd", CleanLevel(1));
  RunResult r = RunBatch({levels.path().string(), out.path().string()});
  ASSERT_EQ(0, r.status) << r;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(5u, lines.size()) << r;
  EXPECT_EQ(0u, lines[1].find("abcd   ok")) << r;
  EXPECT_EQ(0u, lines[2].find("\xD0\xA3\xD1\x80     ok")) << r;
  EXPECT_EQ(0u, lines[3].find("\xE5\x9C\xB0\xE5\x9B\xBE   ok")) << r;
}

TEST(BatchOutputs, TextureFoldersArePassedOnToTheExporters) {
  TempFolder levels, out, marks;
  ToolFolder tools;
  for (const char* tool : {"ogf2gltf", "ogf2png"}) {
    // Records its arguments and makes its file, the last of them.
    tools.StandIn(tool, std::string("for a; do echo \"$a\"; done > \"") + marks.path().string() +
                            "/" + tool + "\"\nfor a; do last=\"$a\"; done\necho x > \"$last\"\n");
  }
  WriteLevel(levels / "a", CleanLevel(1));
  fs::create_directories(levels / "tex" / "game");
  RunResult r =
      RunBatch({"--glb", "--preview", "--textures", "tex/game", "--textures",
                (levels / "my tex").string(), levels.path().string(), out.path().string()},
               levels, tools.Batch());
  EXPECT_EQ(0, r.status) << r;
  for (const char* tool : {"ogf2gltf", "ogf2png"}) {
    std::vector<std::string> args = Lines(ReadText(marks / tool));
    ASSERT_EQ(6u, args.size()) << tool;
    EXPECT_EQ("--textures", args[0]);
    // The relative tex/game must arrive as a full path, so that it means the same folder whatever
    // folder the exporter runs in.
    EXPECT_EQ((levels / "tex" / "game").string(), args[1]);
    EXPECT_EQ("--textures", args[2]);
    EXPECT_EQ((levels / "my tex").string(), args[3]);
    // Compares just the file names, since the folder the exporters work in is the batch's own
    // choice.
    EXPECT_EQ("a.ogf", fs::path(args[4]).filename());
    EXPECT_EQ(std::string(tool) == "ogf2gltf" ? "a.glb" : "a.png", fs::path(args[5]).filename());
  }
  nlohmann::json s = Summary(out);
  EXPECT_EQ("a.png", s["levels"][0]["files"]["png"]);
  EXPECT_EQ(
      nlohmann::json::array({(levels / "tex" / "game").string(), (levels / "my tex").string()}),
      s["textures"]);
  EXPECT_NE(std::string::npos, ReadText(out / "report.html").find("src=\"a.png\""));
}

TEST(BatchOutputs, ALevelWithUpperCaseFileNamesIsFound) {
  TempFolder levels, out;
  WriteLevel(levels / "upper", CleanLevel(1));
  for (const char* f : {"level", "level.geom", "level.cform"}) {
    std::string upper = f;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::rename(levels / "upper" / f, levels / "upper" / upper);
  }
  RunBatch({levels.path().string(), out.path().string()});
  nlohmann::json s = Summary(out);
  ASSERT_EQ(1u, s["levels"].size());
  EXPECT_EQ("upper", s["levels"][0]["name"]);
  // The sum matches only if all three renamed files were found and counted.
  EXPECT_EQ(fs::file_size(levels / "upper" / "LEVEL") +
                fs::file_size(levels / "upper" / "LEVEL.GEOM") +
                fs::file_size(levels / "upper" / "LEVEL.CFORM"),
            s["levels"][0]["input_bytes"].get<uint64_t>());
}

}  // namespace
}  // namespace morvane
