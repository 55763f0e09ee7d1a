// morvane-batch end to end: the outputs are what morvane itself writes, the statuses, what a
// failing or crashing level leaves, the options, the summary.
#include <errno.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>

#include "app/version.h"
#include "tools/batch_levels.h"

namespace morvane {
namespace {

using namespace batchtest;
using test::FileExists;
using test::ReadFile;
using test::RunExecutable;
using test::RunProgram;
using test::RunResult;
using test::TempFolder;

// Overlapping finds count too, since the search moves on by one character: "aa" is in "aaa" twice.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A missing or broken summary makes the parser throw, which GoogleTest reports as a failure of the
// test.
nlohmann::json Summary(const fs::path& out) {
  return nlohmann::json::parse(ReadText(out / "summary.json"));
}

// The result points into `summary`, so that has to outlive it; the tests keep it in a variable or
// use the result within the same expression.
const nlohmann::json& Level(const nlohmann::json& summary, const std::string& name) {
  for (const nlohmann::json& l : summary["levels"]) {
    if (l["name"] == name) return l;
  }
  // A reference needs something that outlives the call, hence the static null. Looking up a key in
  // it throws, so a test does not go on with a level that is not there.
  static const nlohmann::json none;
  ADD_FAILURE() << "no level " << name << " in the summary";
  return none;
}

// The level's .ogf and .log are exactly what morvane writes and prints when run in the level's
// folder with the same mode and destination.
void ExpectSameAsMorvane(const fs::path& level_dir, const fs::path& out, const std::string& name,
                         const std::string& mode) {
  // Both files of the batch are read before morvane runs, because the direct run writes to the
  // same .ogf. It has to be the same path, since the trace names the destination. Afterwards the
  // model in `out` is the one from the direct run, so a test that needs the batch's own file must
  // read it earlier.
  SCOPED_TRACE(name);
  fs::path ogf = out / (name + ".ogf");
  std::vector<uint8_t> batch_model = ReadFile(ogf);
  std::string batch_trace = ReadText(out / (name + ".log"));
  RunResult direct = RunProgram(level_dir, {mode, ogf.string()});
  // 2 is a run with warnings, which writes its model like a clean one. With any other status there
  // is nothing to compare.
  ASSERT_TRUE(direct.status == 0 || direct.status == 2) << direct;
  EXPECT_EQ(direct.out, batch_trace);
  EXPECT_EQ(ReadFile(ogf), batch_model);
}

TEST(BatchRun, OutputsAreByteForByteWhatMorvaneWritesInEveryLevelFolder) {
  TempFolder levels, out;
  WriteLevel(levels / "clean", CleanLevel(2));
  WriteLevel(levels / "warns", WarningLevel());
  WriteLevel(levels / "deep" / "er" / "down", CleanLevel(3));
  fs::create_directories(levels / "demo");
  for (const char* f : {"level", "level.geom", "level.cform"}) {
    fs::copy_file(fs::path(MORVANE_SOURCE_DIR) / "samples" / "demo" / f, levels / "demo" / f);
  }
  // All three modes write into the same output folder, so the second and third batch also have to
  // replace the files of the one before.
  for (const std::string mode : {"1", "4", "6"}) {
    SCOPED_TRACE("mode " + mode);
    RunResult r = RunBatch({"-m", mode, "-j", "3", levels.path().string(), out.path().string()});
    // The level "warns" is enough to make the whole batch end with 2.
    EXPECT_EQ(2, r.status) << r;
    for (const char* name : {"clean", "warns", "deep/er/down", "demo"}) {
      ExpectSameAsMorvane(levels / name, out, name, mode);
    }
    EXPECT_EQ(mode, std::to_string(Summary(out)["mode"].get<int>()));
  }
  EXPECT_TRUE(TemporaryFiles(out).empty());
}

// One folder of levels grows between the runs, and the status goes from 0 to 2 to 1. In the last
// run there is a level with warnings as well as a failed one, so it also shows that a failure
// outranks warnings.
TEST(BatchRun, StatusIsZeroWhenCleanTwoWithWarningsOneWithAFailure) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(1));
  WriteLevel(levels / "b", CleanLevel(2));
  RunResult clean = RunBatch({levels.path().string(), out.path().string()});
  EXPECT_EQ(0, clean.status) << clean;
  EXPECT_NE(std::string::npos, clean.out.find("2 levels: 2 ok, 0 with warnings, 0 failed"))
      << clean;

  WriteLevel(levels / "c", WarningLevel());
  RunResult warned = RunBatch({levels.path().string(), out.path().string()});
  EXPECT_EQ(2, warned.status) << warned;
  nlohmann::json s = Summary(out);
  EXPECT_EQ(2, s["status"]);
  EXPECT_EQ("warnings", Level(s, "c")["status"]);
  EXPECT_EQ(2, Level(s, "c")["exit_status"]);  // morvane's own status for a run with warnings
  EXPECT_EQ("!!! shader table entry 2 has no '/'", Level(s, "c")["first_problem"]);

  WriteLevel(levels / "d", NoGeomLevel());
  RunResult failed = RunBatch({levels.path().string(), out.path().string()});
  EXPECT_EQ(1, failed.status) << failed;
  s = Summary(out);
  EXPECT_EQ(1, s["status"]);
  EXPECT_EQ("failed", Level(s, "d")["status"]);
  EXPECT_EQ(1, Level(s, "d")["exit_status"]);
  EXPECT_EQ("ERR: cannot open 'level.GEOM'.", Level(s, "d")["first_problem"]);
}

TEST(BatchRun, TheTableHasOneRowPerLevelAndTheTotals) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(2));
  WriteLevel(levels / "b", WarningLevel());
  WriteLevel(levels / "c", NoGeomLevel());
  RunResult r = RunBatch({"-j", "2", levels.path().string(), out.path().string()});
  EXPECT_EQ(1, r.status) << r;
  std::vector<std::string> lines;
  // Cuts the output at its newlines; the newline itself is not kept.
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  // The heading, three levels and the totals. Fatal, because the lines are read by index below.
  ASSERT_EQ(5u, lines.size()) << r;
  // A find at position 0 means that the line begins with this text. The rows are compared only up
  // to the seconds, which differ from run to run.
  EXPECT_EQ(0u,
            lines[0].find(
                "level  status    children  vertices  triangles  seconds  first warning or error"))
      << lines[0];
  // A square of CleanLevel has 4 vertices and 2 triangles, so two of them give 8 and 4. They share
  // one child in the default mode; mode 0 makes a child of each.
  EXPECT_EQ(0u, lines[1].find("a      ok               1         8          4  ")) << lines[1];
  EXPECT_EQ(0u, lines[2].find("b      warnings         1         3          1  ")) << lines[2];
  EXPECT_NE(std::string::npos, lines[2].find("  !!! shader table entry 2 has no '/'")) << lines[2];
  // A failed level has dashes for its numbers, not zeros, so it can't be taken for an empty model.
  EXPECT_EQ(0u, lines[3].find("c      failed           -         -          -  ")) << lines[3];
  EXPECT_NE(std::string::npos, lines[3].find("  ERR: cannot open 'level.GEOM'.")) << lines[3];
  // The totals add up the converted levels: 1 + 1 children, 8 + 3 vertices and 4 + 1 triangles.
  EXPECT_EQ(
      0u, lines[4].find(
              "3 levels: 1 ok, 1 with warnings, 1 failed; 2 children, 11 vertices, 5 triangles; "))
      << lines[4];
  // Without a terminal, one progress line per finished level on standard error.
  size_t progress = 0;
  // Two levels run at once and may finish in either order, so the rows are looked for one by one
  // and not in sequence.
  for (const char* row : {"] ok       a  ", "] warnings b  ", "] failed   c  "}) {
    EXPECT_NE(std::string::npos, r.err.find(row)) << r.err;
  }
  for (size_t at = r.err.find("/3] "); at != std::string::npos; at = r.err.find("/3] ", at + 1)) {
    ++progress;
  }
  EXPECT_EQ(3u, progress) << r.err;
  // A carriage return belongs to the line updated in place, which is for terminals.
  EXPECT_EQ(std::string::npos, r.err.find('\r'));
}

// Runs the batch on a pseudo-terminal (standard output and error both on it) and returns what
// the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args, int& status) {
  // The pointers refer to the strings in `args`, which stay alive for the whole call. The list is
  // built before the fork, so the child has nothing left to do but execv.
  std::vector<char*> argv{const_cast<char*>(MORVANE_BATCH_EXE)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The width matters to the caller: the batch clears its progress line to one column less than
  // this.
  winsize ws{};
  ws.ws_col = 200;
  ws.ws_row = 40;
  int master = -1;
  // The child gets the new terminal as its standard input, output and error; the parent keeps the
  // other end in `master`.
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    execv(MORVANE_BATCH_EXE, argv.data());
    // _exit and not exit: the child is a copy of the test program and must not run its exit
    // handlers or flush its buffered output a second time.
    _exit(127);
  }
  std::string seen;
  // `status` is left as it was, so the callers start it at -1.
  if (pid < 0) return seen;
  char buf[4096];
  // Everything is read before waitpid. The other way round, a batch that had filled the terminal's
  // buffer would wait for a reader while the test waited for the batch.
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the batch has closed the terminal
    seen.append(buf, static_cast<size_t>(n));
  }
  close(master);
  int ws_status = 0;
  waitpid(pid, &ws_status, 0);
  // A batch ended by a signal has no exit status and gives -1, which none of the expected values
  // is.
  status = WIFEXITED(ws_status) ? WEXITSTATUS(ws_status) : -1;
  return seen;
}

TEST(BatchRun, OnATerminalProgressIsOneLineUpdatedInPlace) {
  TempFolder levels, out;
  for (const char* name : {"a", "b", "c"}) WriteLevel(levels / name, CleanLevel(2));
  WriteLevel(levels / "d", WarningLevel());
  int status = -1;
  std::string seen =
      RunOnTerminal({"-j", "2", levels.path().string(), out.path().string()}, status);
  EXPECT_EQ(2, status) << seen;
  // This is the final state of the line, with nothing running. The "\r" in front shows that it was
  // written over the one before.
  size_t last = seen.find("\rmorvane-batch: 4/4 done, 0 running, 1 with warnings, 0 failed, ");
  ASSERT_NE(std::string::npos, last) << seen;
  size_t end = seen.find(" elapsed ", last);
  // If " elapsed " is not found at all, the difference is a huge unsigned number and the check
  // fails as well.
  EXPECT_LT(end - last, 80u) << seen;  // the elapsed time, and no estimate once all are done
  // Only "\r" and blanks, which every console understands: no escape sequence.
  EXPECT_EQ(std::string::npos, seen.find('\x1b')) << seen;
  // 199 blanks on a terminal of 200 columns: filling the last column could move the cursor to the
  // next line, and the "\r" would then not return to the start of the progress line.
  EXPECT_NE(std::string::npos, seen.find("\r" + std::string(199, ' ') + "\r"));  // cleared
  EXPECT_EQ(std::string::npos, seen.find("[1/4]")) << seen;  // no line per level
  EXPECT_NE(std::string::npos, seen.find("4 levels: 3 ok, 1 with warnings, 0 failed")) << seen;
  // With -q even a terminal gets nothing, and the warnings are told by the exit status alone.
  int quiet_status = -1;
  std::string quiet =
      RunOnTerminal({"-q", levels.path().string(), out.path().string()}, quiet_status);
  EXPECT_EQ(2, quiet_status);
  EXPECT_EQ("", quiet);
}

TEST(BatchRun, AFailingLevelKeepsItsOldOutputsAndSpoilsNoOther) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(1));
  WriteLevel(levels / "b", CleanLevel(2));
  std::vector<std::string> args{levels.path().string(), out.path().string()};
#ifdef OGF2GLTF_EXE
  // The export is part of the test only where ogf2gltf is built; the rest holds without it.
  args.insert(args.begin(), "--glb");
#endif
  ASSERT_EQ(0, RunBatch(args).status);
  std::vector<uint8_t> b_model = ReadFile(out / "b.ogf");
  std::string b_trace = ReadText(out / "b.log");

  // From here b must fail, having no geometry, while a grows from one square to three, so a new
  // model for a can be told from the old one.
  fs::remove(levels / "b" / "level.geom");
  WriteLevel(levels / "a", CleanLevel(3));
#ifdef OGF2GLTF_EXE
  std::vector<uint8_t> b_glb = ReadFile(out / "b.glb");
  std::vector<uint8_t> a_glb = ReadFile(out / "a.glb");
#endif
  RunResult r = RunBatch(args);
  EXPECT_EQ(1, r.status) << r;
  EXPECT_EQ(b_model, ReadFile(out / "b.ogf"));
  EXPECT_EQ(b_trace, ReadText(out / "b.log"));
  std::string failed_trace = ReadText(out / "b.failed.log");
  EXPECT_NE(std::string::npos, failed_trace.find("ERR: cannot open 'level.GEOM'.\n"));
  // This comes after the checks of b.ogf and b.log, because the direct run is given the same
  // destination. The failed log has to be the trace of the failing run, not a summary of it.
  RunResult direct = RunProgram(levels / "b", {"1", (out / "b.ogf").string()});
  EXPECT_EQ(direct.out, failed_trace);
  ExpectSameAsMorvane(levels / "a", out, "a", "1");
  nlohmann::json s = Summary(out);
  // Three squares of 4 vertices: a has its new model although b failed beside it.
  EXPECT_EQ(12, Level(s, "a")["vertices"]);
  EXPECT_EQ("b.failed.log", Level(s, "b")["files"]["failed_log"]);
  // The old b.log is still in the folder, but the summary does not pass it off as a result of this
  // run.
  EXPECT_TRUE(Level(s, "b")["files"]["log"].is_null());
#ifdef OGF2GLTF_EXE
  EXPECT_EQ(b_glb, ReadFile(out / "b.glb"));
  EXPECT_NE(a_glb, ReadFile(out / "a.glb"));
#endif

  // Once b converts again, the log of its failure has to go, or it would lie beside good outputs.
  WriteLevel(levels / "b", CleanLevel(2));
  EXPECT_EQ(0, RunBatch(args).status);
  EXPECT_FALSE(FileExists(out / "b.failed.log"));
  EXPECT_TRUE(TemporaryFiles(out).empty());
}

TEST(BatchRun, ACrashOrRunningOutOfMemoryInOneLevelTouchesNoOther) {
  TempFolder levels, out;
  ToolFolder tools;
  // The OOM killer ends a process with SIGKILL; a tight address-space limit makes allocations
  // fail inside morvane instead.
  tools.StandIn("morvane",
                "case \"$(basename \"$PWD\")\" in\n"
                "  crash) kill -SEGV $$ ;;\n"
                "  killed) kill -KILL $$ ;;\n"
                "  oom) ulimit -v 12000; exec \"" MORVANE_EXE
                "\" \"$@\" ;;\n"
                "esac\n"
                "exec \"" MORVANE_EXE "\" \"$@\"\n");
  for (const char* name : {"a", "crash", "killed", "z"}) WriteLevel(levels / name, CleanLevel(2));
  WriteLevel(levels / "oom", MemoryHungryLevel());
  // Five jobs for five levels, so the failing ones can run at the same time as a and z.
  RunResult r =
      RunBatch({"-j", "5", levels.path().string(), out.path().string()}, levels, tools.Batch());
  EXPECT_EQ(1, r.status) << r;
  ExpectSameAsMorvane(levels / "a", out, "a", "1");
  ExpectSameAsMorvane(levels / "z", out, "z", "1");
  nlohmann::json s = Summary(out);
  EXPECT_EQ("ok", Level(s, "a")["status"]);
  EXPECT_EQ("ok", Level(s, "z")["status"]);
  EXPECT_EQ("failed", Level(s, "crash")["status"]);
  EXPECT_EQ("SIGSEGV", Level(s, "crash")["signal"]);
  EXPECT_EQ("killed by signal SIGSEGV (Segmentation fault)", Level(s, "crash")["first_problem"]);
  EXPECT_EQ("SIGKILL", Level(s, "killed")["signal"]);
  EXPECT_EQ("failed", Level(s, "oom")["status"]);
#if defined(MORVANE_SANITIZED)
  EXPECT_FALSE(Level(s, "oom")["first_problem"].is_null());  // the sanitizer cannot even start
#else
  EXPECT_EQ("ERR: out of memory.", Level(s, "oom")["first_problem"]);
#endif
  // There was no earlier run, so no old model or log can be there; what is left of such a level is
  // its failed log.
  for (const char* name : {"crash", "killed", "oom"}) {
    EXPECT_FALSE(FileExists(out / (std::string(name) + ".ogf"))) << name;
    EXPECT_FALSE(FileExists(out / (std::string(name) + ".log"))) << name;
    EXPECT_TRUE(FileExists(out / (std::string(name) + ".failed.log"))) << name;
  }
  EXPECT_NE(std::string::npos, r.out.find("killed by signal SIGKILL (Killed)")) << r;
  EXPECT_TRUE(TemporaryFiles(out).empty());
}

TEST(BatchRun, RunsAtMostJobsLevelsAtOnce) {
  TempFolder levels, out, marks;
  ToolFolder tools;
  // Each stand-in counts the others running beside it, through files in `marks`.
  tools.StandIn("morvane", "m=\"" + marks.path().string() +
                               "\"\n"
                               "touch \"$m/run.$$\"\n"
                               "ls \"$m\" | grep -c '^run' >> \"$m/seen.$$\"\n"
                               "sleep 0.3\n"
                               "ls \"$m\" | grep -c '^run' >> \"$m/seen.$$\"\n"
                               "rm \"$m/run.$$\"\n"
                               "exec \"" MORVANE_EXE "\" \"$@\"\n");
  for (int k = 0; k < 6; ++k)
    WriteLevel(levels / std::string("l").append(std::to_string(k)), CleanLevel(1));
  RunResult r =
      RunBatch({"-j", "2", levels.path().string(), out.path().string()}, levels, tools.Batch());
  EXPECT_EQ(0, r.status) << r;
  int most = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(marks.path())) {
    std::string seen = ReadText(e.path());
    // Six levels can't give a count above 6, so each digit is a whole number.
    for (char c : seen) {
      if (c >= '0' && c <= '9') most = std::max(most, c - '0');
    }
  }
  // Exactly 2: a 3 would break the limit, and a 1 would mean that the levels ran one after
  // another.
  EXPECT_EQ(2, most);
}

TEST(BatchRun, AnInterruptedBatchKeepsTheOldOutputsOfItsUnfinishedLevelsAndSaysWhatFinished) {
  // The statuses follow the shell's convention of 128 plus the signal's number: 128 + 15 for TERM
  // and 128 + 2 for INT.
  struct Case {
    const char* signal;
    int status;
  } cases[] = {{"TERM", 143}, {"INT", 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    TempFolder levels, out;
    ToolFolder tools;
    for (const char* name : {"a", "b", "fast"}) WriteLevel(levels / name, CleanLevel(1));
    // A complete first run, so that there are old outputs to keep. It uses one square for each
    // level and the second run three, which tells old from new.
    ASSERT_EQ(0, RunBatch({levels.path().string(), out.path().string()}).status);
    std::vector<uint8_t> old_model = ReadFile(out / "a.ogf");
    std::string old_trace = ReadText(out / "a.log");
    // This time the model is written in full before the level is interrupted.
    tools.StandIn("morvane", "\"" MORVANE_EXE
                             "\" \"$@\"\n"
                             "[ \"$(basename \"$PWD\")\" = fast ] && exit 0\n"
                             "exec sleep 30\n");
    for (const char* name : {"a", "b", "fast"}) WriteLevel(levels / name, CleanLevel(3));
    // The shell starts the batch in the background, gives it a second in which "fast" can finish,
    // sends the signal and prints the status that `wait` reports. `$0` is the batch and `$@` its
    // arguments. A shell without job control starts background commands with SIGINT ignored, so
    // the INT case also needs the batch to set its own handling of that signal.
    RunResult r =
        RunExecutable("/bin/bash", levels,
                      {"-c",
                       std::string("\"$0\" \"$@\" & pid=$!; sleep 1; kill -") + c.signal +
                           " $pid; wait $pid; echo \"status $?\"",
                       tools.Batch(), "-j", "3", levels.path().string(), out.path().string()},
                      60);
    EXPECT_NE(std::string::npos, r.out.find("status " + std::to_string(c.status))) << r;
    EXPECT_NE(std::string::npos, r.err.find("interrupted after 1 levels")) << r;
    EXPECT_TRUE(TemporaryFiles(out).empty());
    EXPECT_EQ(old_model, ReadFile(out / "a.ogf"));
    EXPECT_EQ(old_trace, ReadText(out / "a.log"));
    nlohmann::json s = Summary(out);
    EXPECT_EQ(true, s["interrupted"]);
    // The summary and the page list the finished level alone; a and b are absent, not marked as
    // failed.
    ASSERT_EQ(1u, s["levels"].size());
    EXPECT_EQ("fast", s["levels"][0]["name"]);
    // Three new squares of 4 vertices, so what "fast" finished was kept in spite of the
    // interruption.
    EXPECT_EQ(12, s["levels"][0]["vertices"]);
    std::string page = ReadText(out / "report.html");
    EXPECT_NE(std::string::npos, page.find("Interrupted")) << page;
    EXPECT_EQ(1u, Count(page, "<article "));
  }
}

TEST(BatchRun, WrongArgumentsEndWithStatusOne) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(1));
  std::string in = levels.path().string(), to = out.path().string();
  // `message` is a part of what must appear on standard error; where the wording is left open, it
  // is just the option's name.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"nothing", {}, "LEVELS_DIR is required"},
      {"one folder", {in}, "OUT_DIR is required"},
      {"dump mode",
       {"-m", "8", in, to},
       "--mode is 0 to 7 (a dump, 8 and up, writes no model), not '8'"},
      {"negative mode", {"--mode", "-1", in, to}, "--mode"},
      {"mode not a number", {"-m", "x", in, to}, "--mode"},
      {"no jobs", {"-j", "0", in, to}, "--jobs is a number of levels at once, 1 or more, not '0'"},
      {"jobs not a number",
       {"-j", "abc", in, to},
       "--jobs is a number of levels at once, 1 or more, not 'abc'"},
      {"jobs in words", {"--jobs", "many", in, to}, "--jobs"},
      {"unknown option", {"--fast", in, to}, "--fast"},
      {"third folder", {in, to, to}, "argument"},
      {"missing levels", {(levels / "missing").string(), to}, "is not a folder"},
      {"levels is a file", {(levels / "a" / "level").string(), to}, "is not a folder"},
      {"out is a file", {in, (levels / "a" / "level").string()}, "cannot make OUT_DIR"},
      {"empty report", {"--report", "", in, to}, "--report needs a file name"},
      {"update to standard output", {"-u", "--json", "-", in, to}, "--update"},
      {"missing converter", {"--morvane", (levels / "none").string(), in, to}, "--morvane"},
  };
  for (const Case& c : cases) {
    RunResult r = RunBatch(c.args);
    EXPECT_EQ(1, r.status) << c.name << "\n" << r;
    EXPECT_EQ(0u, r.err.find(std::string("morvane-batch: "))) << c.name << "\n" << r;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.name << "\n" << r;
    EXPECT_EQ("", r.out) << c.name;
    // What is wrong on one line; for a wrong argument, the usage hint on a second.
    size_t lines = Count(r.err, "\n");
    // Whether the hint is there decides which kind of error it is, so this checks that nothing
    // else is printed, not which kind a case belongs to.
    bool argument =
        r.err.find("usage: morvane-batch [options] LEVELS_DIR OUT_DIR") != std::string::npos;
    EXPECT_EQ(argument ? 2u : 1u, lines) << c.name << "\n" << r;
  }
  // None of the cases got as far as converting: an error in the arguments leaves no summary
  // behind.
  EXPECT_FALSE(FileExists(out / "summary.json"));
  RunResult help = RunBatch({"--help"});
  EXPECT_EQ(0, help.status) << help;
  for (const char* option : {"--mode", "--jobs", "--glb", "--preview", "--report", "--json",
                             "--quiet", "--version", "--update", "--morvane", "--textures"}) {
    EXPECT_NE(std::string::npos, help.out.find(option)) << option;
  }
  EXPECT_NE(std::string::npos, help.out.find("Exit status:\n  0  done"));
  EXPECT_NE(std::string::npos, help.out.find("\n  2  done"));
  EXPECT_NE(std::string::npos, help.out.find("\n  1  not done"));
  // Both spellings must give the same text, so the checks above hold for -h too.
  EXPECT_EQ(help.out, RunBatch({"-h"}).out);
  RunResult version = RunBatch({"--version"});
  EXPECT_EQ(0, version.status) << version;
  EXPECT_EQ("morvane-batch " MORVANE_VERSION "\n", version.out);
}

TEST(BatchRun, SummaryHoldsTheSameAsTheTable) {
  TempFolder levels, out, elsewhere;
  WriteLevel(levels / "maps" / "a", CleanLevel(2));
  WriteLevel(levels / "maps" / "b", WarningLevel());
  WriteLevel(levels / "c", NoGeomLevel());
  // The summary and the page are sent to another folder, and "pages" does not exist yet, so the
  // batch has to make it. With -q, a failed level is told by the status and the summary, and
  // neither stream gets any text.
  RunResult r = RunBatch({"-m", "0", "-q", "--json", (elsewhere / "s.json").string(), "--report",
                          (elsewhere / "pages" / "r.html").string(), levels.path().string(),
                          out.path().string()});
  EXPECT_EQ(1, r.status) << r;
  EXPECT_EQ("", r.out);
  EXPECT_EQ("", r.err);
  // The names given replace the default places; there is no second copy in the output folder.
  EXPECT_FALSE(FileExists(out / "summary.json"));
  EXPECT_FALSE(FileExists(out / "report.html"));
  nlohmann::json s = nlohmann::json::parse(ReadText(elsewhere / "s.json"));
  EXPECT_EQ("morvane-batch", s["tool"]);
  EXPECT_EQ(MORVANE_VERSION, s["version"]);
  EXPECT_EQ(0, s["mode"]);
  EXPECT_EQ(out.path().string(), s["out_dir"]);
  EXPECT_EQ(levels.path().string(), s["levels_dir"]);
  EXPECT_EQ(3, s["totals"]["levels"]);
  EXPECT_EQ(1, s["totals"]["ok"]);
  EXPECT_EQ(1, s["totals"]["warnings"]);
  EXPECT_EQ(1, s["totals"]["failed"]);
  // 8 from a and 3 from b; the failed c adds nothing.
  EXPECT_EQ(11, s["totals"]["vertices"]);
  ASSERT_EQ(3u, s["levels"].size());
  EXPECT_EQ("c", s["levels"][0]["name"]);  // sorted part by part
  EXPECT_EQ("maps/a", s["levels"][1]["name"]);
  const nlohmann::json& a = Level(s, "maps/a");
  EXPECT_EQ("ok", a["status"]);
  EXPECT_EQ(0, a["exit_status"]);
  EXPECT_EQ(2, a["children"]);  // normal conversion: one child per object
  EXPECT_EQ(2, a["objects_read"]);
  EXPECT_EQ(8, a["vertices"]);
  EXPECT_EQ(4, a["triangles"]);
  EXPECT_EQ(fs::file_size(out / "maps" / "a.ogf"), a["ogf_bytes"].get<uint64_t>());
  // The input size is that of the three files a level is read from, added up.
  EXPECT_EQ(fs::file_size(levels / "maps" / "a" / "level") +
                fs::file_size(levels / "maps" / "a" / "level.geom") +
                fs::file_size(levels / "maps" / "a" / "level.cform"),
            a["input_bytes"].get<uint64_t>());
  EXPECT_EQ("maps/a.ogf", a["files"]["ogf"]);
  EXPECT_EQ("maps/a.log", a["files"]["log"]);
  // Null stands for a file that was not asked for.
  EXPECT_TRUE(a["files"]["glb"].is_null());
  EXPECT_GT(a["seconds"].get<double>(), 0.0);
  EXPECT_EQ(1, Level(s, "maps/b")["warning_count"]);
  // Warnings are kept as distinct lines, each with the number of times it came.
  EXPECT_EQ(
      nlohmann::json::parse(R"([{"line": "!!! shader table entry 2 has no '/'", "count": 1}])"),
      Level(s, "maps/b")["warnings"]);
  const nlohmann::json& c = Level(s, "c");
  EXPECT_EQ("morvane", c["failed_step"]);
  EXPECT_TRUE(c["children"].is_null());
  // The page's links are relative to the page, not to the output folder. From elsewhere/pages, two
  // steps up lead to the folder that holds both temporary folders, and from there the path goes
  // down into `out`.
  std::string page = ReadText(elsewhere / "pages" / "r.html");
  EXPECT_NE(std::string::npos,
            page.find("href=\"../../" + out.path().filename().string() + "/maps/a.ogf\""));
}

TEST(BatchRun, NoLevelFoundIsAFailureAndWritesNothing) {
  TempFolder levels, out;
  fs::create_directories(levels / "empty" / "folder");
  // The slash at the end is there on purpose: the message has to quote the folder just as it was
  // given.
  std::string given = (levels / "empty").string() + "/";
  RunResult r = RunBatch({given, (out / "new").string()});
  EXPECT_EQ(1, r.status) << r;
  EXPECT_EQ("morvane-batch: no level found under '" + given + "'\n", r.err);
  // The output folder is not made until there is a level to convert.
  EXPECT_FALSE(fs::exists(out / "new"));
}

TEST(BatchRun, TheOutputFolderMayLieInsideTheLevels) {
  TempFolder levels;
  WriteLevel(levels / "a", CleanLevel(1));
  fs::path out = levels / "out";
  // This run makes the output folder within the levels, so the next one has to look for levels in
  // a tree that already contains it.
  ASSERT_EQ(0, RunBatch({levels.path().string(), out.string()}).status);
  WriteLevel(out / "stray", CleanLevel(1));  // never looked at: the output folder is skipped
  RunResult again = RunBatch({levels.path().string(), out.string()}, levels);
  EXPECT_EQ(0, again.status) << again;
  // Still one level: the stray one has all its files and would have made it two.
  EXPECT_EQ(1, Summary(out)["totals"]["levels"]);
}

TEST(BatchRun, RelativeFoldersAreTakenFromTheCurrentFolder) {
  TempFolder work;
  WriteLevel(work / "levels" / "a", CleanLevel(1));
  RunResult r = RunBatch({"levels", "out"}, work);
  EXPECT_EQ(0, r.status) << r;
  // The direct run is given the full path, so equal traces mean that the batch, too, handed
  // morvane a full path. A relative one would not do, because morvane is run in the level's
  // folder.
  ExpectSameAsMorvane(work / "levels" / "a", work / "out", "a", "1");
  EXPECT_NE(std::string::npos,
            ReadText(work / "out" / "a.log")
                .find(std::string("'").append((work / "out" / "a.ogf").string()).append("'")));
}

#ifdef OGF2GLTF_EXE
TEST(BatchRun, GlbIsWhatOgf2gltfWrites) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(2));
  WriteLevel(levels / "b" / "c", WarningLevel());
  RunResult r = RunBatch({"--glb", levels.path().string(), out.path().string()});
  EXPECT_EQ(2, r.status) << r;
  for (const char* name : {"a", "b/c"}) {
    fs::path ogf = out / (std::string(name) + ".ogf");
    // The export is made from the model the batch left in the output folder. direct.glb is written
    // anew for each name and compared before the next.
    RunResult direct =
        RunExecutable(OGF2GLTF_EXE, out, {ogf.string(), (out / "direct.glb").string()});
    ASSERT_EQ(0, direct.status) << direct;
    EXPECT_EQ(ReadFile(out / "direct.glb"), ReadFile(out / (std::string(name) + ".glb"))) << name;
  }
  EXPECT_EQ("a.glb", Level(Summary(out), "a")["files"]["glb"]);
}

TEST(BatchRun, AFailingExportFailsItsLevelAndKeepsItsOldOutputs) {
  TempFolder levels, out;
  ToolFolder tools;
  WriteLevel(levels / "a", CleanLevel(1));
  WriteLevel(levels / "b", CleanLevel(1));
  ASSERT_EQ(0,
            RunBatch({"--glb", levels.path().string(), out.path().string()}, levels, tools.Batch())
                .status);
  std::vector<uint8_t> old_glb = ReadFile(out / "b.glb");
  std::string old_log = ReadText(out / "b.log");
  // Refuses the model of b and passes any other on to the real exporter, so a must still come out
  // well.
  tools.StandIn("ogf2gltf",
                "case \"$1\" in\n"
                "  */b.ogf) echo \"ogf2gltf: cannot export '$1': a test says no\" >&2; exit 1 ;;\n"
                "esac\n"
                "exec \"" OGF2GLTF_EXE "\" \"$@\"\n");
  // A changed input: if the new files of b were moved in, they would differ from the old ones read
  // above.
  WriteLevel(levels / "b", CleanLevel(2));
  RunResult r =
      RunBatch({"--glb", levels.path().string(), out.path().string()}, levels, tools.Batch());
  EXPECT_EQ(1, r.status) << r;
  nlohmann::json s = Summary(out);
  EXPECT_EQ("ok", Level(s, "a")["status"]);
  EXPECT_EQ("failed", Level(s, "b")["status"]);
  EXPECT_EQ("ogf2gltf", Level(s, "b")["failed_step"]);
  // The message names the model by its final path, which is what the reader of the summary can
  // look for.
  EXPECT_EQ("ogf2gltf: cannot export '" + (out / "b.ogf").string() + "': a test says no",
            Level(s, "b")["first_problem"]);
  // morvane itself succeeded for b, yet its new log is not moved in: a failure at a later step
  // leaves the earlier files of the level as they were too.
  EXPECT_EQ(old_glb, ReadFile(out / "b.glb"));
  EXPECT_EQ(old_log, ReadText(out / "b.log"));
  EXPECT_TRUE(FileExists(out / "b.failed.log"));
  EXPECT_TRUE(TemporaryFiles(out).empty());
}

// Status 2 from an export is done with something to read: the level has warnings, its new
// files move in, and the batch ends with status 2.
TEST(BatchRun, AnExportWithSomethingToReadGivesItsLevelWarnings) {
  TempFolder levels, out;
  ToolFolder tools;
  WriteLevel(levels / "a", CleanLevel(1));
  // The real export runs first, and if it fails, `|| exit` passes its status on. So the 2 at the
  // end stands for an export that did write its file. The line on standard error is what becomes
  // the level's first problem.
  tools.StandIn("ogf2gltf", "\"" OGF2GLTF_EXE
                            "\" \"$@\" || exit\n"
                            "echo \"texture not found: 'wall' (wall.dds)\" >&2\nexit 2\n");
  RunResult r =
      RunBatch({"--glb", levels.path().string(), out.path().string()}, levels, tools.Batch());
  EXPECT_EQ(2, r.status) << r;
  nlohmann::json s = Summary(out);
  EXPECT_EQ("warnings", Level(s, "a")["status"]);
  EXPECT_EQ("texture not found: 'wall' (wall.dds)", Level(s, "a")["first_problem"]);
  EXPECT_TRUE(FileExists(out / "a.glb"));
  EXPECT_FALSE(FileExists(out / "a.failed.log"));
}
#endif

TEST(BatchRun, AMissingProgramIsAClearError) {
  TempFolder levels, out;
  WriteLevel(levels / "a", CleanLevel(1));
  ToolFolder tools;
  // Removing a file that does not exist is no error here, so the test also works where these
  // programs are not built.
  fs::remove(tools.path() / "ogf2png");
  fs::remove(tools.path() / "ogf2gltf");
  RunResult r = RunBatch({"--preview", "--glb", levels.path().string(), out.path().string()},
                         levels, tools.Batch());
  EXPECT_EQ(1, r.status) << r;
  // Both missing programs are named in one run, so they can be put right together.
  EXPECT_NE(std::string::npos, r.err.find("--preview needs ogf2png")) << r;
  EXPECT_NE(std::string::npos, r.err.find("--glb needs ogf2gltf")) << r;
  // morvane is needed with any options, so this run asks for neither pictures nor export.
  fs::remove(tools.path() / "morvane");
  r = RunBatch({levels.path().string(), out.path().string()}, levels, tools.Batch());
  EXPECT_EQ(1, r.status) << r;
  EXPECT_NE(std::string::npos, r.err.find("needs morvane")) << r;
}

TEST(BatchRun, InstalledBesideTheOtherProgramsItFindsThem) {
  TempFolder prefix, levels, out;
  // Installs from the finished build folder into a temporary prefix, so nothing outside it is
  // touched.
  RunResult install = RunExecutable(
      MORVANE_CMAKE, prefix, {"--install", MORVANE_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_EQ(0, install.status) << install;
  // The optional programs are expected only where the build has them.
  std::vector<std::string> programs{"morvane", "morvane-batch", "ogfinfo"};
#ifdef OGF2GLTF_EXE
  programs.push_back("ogf2gltf");
#endif
#ifdef OGF2PNG_EXE
  programs.push_back("ogf2png");
#endif
  for (const std::string& p : programs) EXPECT_TRUE(FileExists(prefix / "bin" / p)) << p;
  WriteLevel(levels / "a", CleanLevel(1));
  std::vector<std::string> args{levels.path().string(), out.path().string()};
#ifdef OGF2PNG_EXE
  args.insert(args.begin(), "--preview");
#endif
  // The installed batch is started without --morvane, so it has to find its companions in its own
  // folder. Where ogf2png is built, --preview makes it look for that one as well.
  RunResult r = RunBatch(args, levels, (prefix / "bin" / "morvane-batch").string());
  EXPECT_EQ(0, r.status) << r;
  ExpectSameAsMorvane(levels / "a", out, "a", "1");
}

}  // namespace
}  // namespace morvane
