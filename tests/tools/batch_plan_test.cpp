// The output folder before a batch converts anything: output names that clash, outputs that are
// inputs, leftovers of dead batches; the levels' files in any letter case; what --update keeps;
// and the commands the steps are run with.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "batch/level_scan.h"
#include "batch/output_plan.h"
#include "batch/progress.h"
#include "batch/steps.h"
#include "batch/summary.h"
#include "support/test_support.h"

namespace morvane::batch {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteFile;

// Makes missing parent folders and replaces an existing file. Content plays no part in these
// tests; the size does, and a second call with another size serves as a changed input.
void Touch(const fs::path& p, size_t bytes = 0) {
  fs::create_directories(p.parent_path());
  WriteFile(p, std::vector<uint8_t>(bytes, 1));
}

// Sets nothing but the names, which are all that the clash check gets to work with here.
std::vector<LevelFolder> Levels(std::vector<std::string> names) {
  std::vector<LevelFolder> levels;
  for (const std::string& n : names) {
    LevelFolder lf;
    lf.name = n;
    levels.push_back(lf);
  }
  return levels;
}

// A level's trace is its name plus ".log", or plus ".failed.log" if it fails. A failed x and a
// successful x.failed would therefore share x.failed.log. The check has to assume that any level
// may fail, since it runs before the outcome is known.
TEST(BatchPlan, OutputNamesThatClashAreFoundBeforeAnythingIsWritten) {
  // Files of the batch itself, each with the words a message uses for it.
  std::vector<ReservedFile> reserved{{"summary.json", "the summary"}, {kLockFile, "the lock"}};
  struct Case {
    const char* name;
    std::vector<std::string> levels;
    const char* problem;  // "" for none
  } cases[] = {
      {"apart", {"a", "b", "maps/a", "maps/b/c"}, ""},
      {"a failed trace is another's trace",
       {"x", "x.failed"},
       "level 'x' and level 'x.failed' would both write 'x.failed.log'"},
      {"a model where a folder must be",
       {"x", "x.ogf/y"},
       "level 'x' writes the file 'x.ogf', which level 'x.ogf/y' needs as a folder"},
      {"a folder where the summary is",
       {"summary.json/l"},
       "the summary writes the file 'summary.json', which level 'summary.json/l' needs as a "
       "folder"},
      {"deeper", {"m/x", "m/x.failed"}, "would both write 'm/x.failed.log'"},
  };
  for (const Case& c : cases) {
    std::string problem = NameClash(Levels(c.levels), reserved);
    // Needs a branch of its own: find("") succeeds on any text, so a clash reported by mistake
    // would otherwise pass. The other cases look for a part of the message, which is why "deeper"
    // can leave out its beginning.
    if (*c.problem == '\0') {
      EXPECT_EQ("", problem) << c.name;
    } else {
      EXPECT_NE(std::string::npos, problem.find(c.problem)) << c.name << ": " << problem;
    }
  }
}

TEST(BatchPlan, AnOutputThatIsAnInputUnderAnotherNameIsFound) {
  TempFolder levels, out;
  Touch(levels / "a" / "level", 4);
  Touch(levels / "a" / "level.geom", 4);
  LevelScan scan = FindLevels(levels.path(), {});
  ASSERT_EQ(1u, scan.levels.size());
  std::vector<FileId> inputs = InputIds(scan.levels);
  ASSERT_EQ(2u, inputs.size());
  // The output folder is still empty, so no output can be an input yet.
  EXPECT_EQ("", OutputIsInput(scan.levels, out.path(), inputs, {out / "summary.json"}));
  // The name a.ogf follows from level a, so it is checked without being in the list of further
  // files, which is empty here.
  fs::create_hard_link(levels / "a" / "level.geom", out / "a.ogf");
  EXPECT_NE(std::string::npos, OutputIsInput(scan.levels, out.path(), inputs, {})
                                   .find("the output '" + (out / "a.ogf").string() + "'"));
  // Taken away so that the next result can come only from the symbolic link, which has to be
  // followed to the file it points to.
  fs::remove(out / "a.ogf");
  fs::create_symlink(levels / "a" / "level", out / "report.html");
  EXPECT_NE(std::string::npos, OutputIsInput(scan.levels, out.path(), inputs, {out / "report.html"})
                                   .find("is one of the levels' files under another name"));
}

// A process id that is no longer in use: a child that was waited for.
int64_t DeadProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int ws;
  // Until it is waited for, an ended child keeps its process id as a zombie; waiting releases the
  // id.
  waitpid(pid, &ws, 0);
  return pid;
}

TEST(BatchPlan, LeftoversOfDeadBatchesGoAndThoseOfLiveOnesStay) {
  TempFolder out;
  std::string dead = std::to_string(DeadProcess());
  // The parent is used as the live process because it is sure to exist while the test waits under
  // it.
  std::string live = std::to_string(getppid());
  std::string own = std::to_string(getpid());
  std::vector<std::string> gone{"a.log.tmp-" + dead, "maps/b.glb.tmp-" + dead,
                                "maps/.morvane-batch.tmp-" + dead + "/b.ogf"};
  // The names that stay cover a running process, this process, a suffix that is not a number, and
  // names with a dead id that do not fit the batch's own patterns. Deleting one of the last group
  // would destroy a user's files.
  std::vector<std::string> kept{"a.log",
                                "a.log.tmp-" + live,
                                "a.png.tmp-" + own,
                                ".morvane-batch.tmp-" + live + "/c.ogf",
                                "x.tmp-12ab",
                                "notes.txt.tmp-" + dead,  // not a name of the batch's
                                ".tmp-" + dead,
                                "level-folder.tmp-" + dead + "/l.ogf"};  // a level's own folder
  for (const std::string& f : gone) Touch(out / f);
  for (const std::string& f : kept) Touch(out / f);
  // Two files and one staging folder; the folder counts once, together with the model inside it.
  EXPECT_EQ(3u, RemoveLeftovers(out.path()));
  for (const std::string& f : gone) EXPECT_FALSE(fs::exists(out / f)) << f;
  EXPECT_FALSE(fs::exists(out / "maps" / (".morvane-batch.tmp-" + dead)));
  for (const std::string& f : kept) EXPECT_TRUE(fs::exists(out / f)) << f;
}

// The sizes show which files were counted: mixed has 2 + 7 + 11 = 20 bytes, upper 3 + 5 = 8, and
// both just 1, not 101. The folders both and two need a file system that tells letter case apart.
TEST(BatchLevelScan, FindsTheLevelsFilesInAnyLetterCase) {
  TempFolder root;
  Touch(root / "upper" / "LEVEL", 3);
  Touch(root / "upper" / "LEVEL.GEOM", 5);
  Touch(root / "mixed" / "Level", 2);
  Touch(root / "mixed" / "Level.Geom", 7);
  Touch(root / "mixed" / "level.cform", 11);
  Touch(root / "both" / "level", 1);
  Touch(root / "both" / "LEVEL", 100);  // the lower-case name wins, as morvane reads it
  Touch(root / "two" / "Level", 1);
  Touch(root / "two" / "LEVEL", 1);  // two candidates and no exact name: morvane reads neither
  LevelScan s = FindLevels(root.path(), {});
  ASSERT_EQ(3u, s.levels.size());
  EXPECT_EQ("both", s.levels[0].name);
  EXPECT_EQ(1u, s.levels[0].input_bytes);
  EXPECT_EQ("mixed", s.levels[1].name);
  EXPECT_EQ(20u, s.levels[1].input_bytes);
  EXPECT_EQ((std::vector<fs::path>{root / "mixed" / "Level", root / "mixed" / "Level.Geom",
                                   root / "mixed" / "level.cform"}),
            s.levels[1].inputs);
  EXPECT_EQ("upper", s.levels[2].name);
  EXPECT_EQ(8u, s.levels[2].input_bytes);
  // Stamps follow the order of the inputs and keep the name as it is on disk.
  EXPECT_EQ("LEVEL.GEOM", s.levels[2].stamps[1].file);
}

TEST(BatchSteps, ExportersGetTheTextureFoldersInOrderBeforeTheirFiles) {
  BatchSettings s;
  s.mode = 4;
  s.textures = {"/game/textures", "/mod/my textures"};
  StepFiles files{"/out/.staging/a.ogf", "/out/.staging/a.glb"};
  // The converter gets the mode and its destination, but no texture folders. The first of the two
  // files is the exporters' input and is not passed here.
  EXPECT_EQ((std::vector<std::string>{"4", "/out/.staging/a.glb"}), kSteps[0].args(s, files));
  for (size_t k = 1; k < kStepCount; ++k) {
    EXPECT_EQ(
        (std::vector<std::string>{"--textures", "/game/textures", "--textures", "/mod/my textures",
                                  "/out/.staging/a.ogf", "/out/.staging/a.glb"}),
        kSteps[k].args(s, files))
        << kSteps[k].program;
  }
  // Without texture folders the option disappears altogether.
  s.textures.clear();
  EXPECT_EQ((std::vector<std::string>{"/out/.staging/a.ogf", "/out/.staging/a.glb"}),
            kSteps[1].args(s, files));
}

TEST(BatchProgressText, UtcTextIsTheCivilDate) {
  EXPECT_EQ("1970-01-01 00:00:00 UTC", UtcText(0));
  // A leap day in a century year: 11016 days after the epoch, with 45296 seconds left over, which
  // is 12:34:56.
  EXPECT_EQ("2000-02-29 12:34:56 UTC", UtcText(951827696));
  EXPECT_EQ("2026-12-21 18:16:05 UTC", UtcText(1797876965));
  // The division into days has to round down: -1 is day -1 with 86399 seconds, not day 0 with -1.
  EXPECT_EQ("1969-12-31 23:59:59 UTC", UtcText(-1));
}

// A batch of two levels as it finished, for --update to read back.
struct Recorded {
  TempFolder levels, out;
  BatchSettings s;
  std::vector<LevelFolder> found;
  std::string summary;

  // Makes the input files before the scan, so that the recorded stamps hold their sizes and times.
  // The outputs are made as well, because a level with a missing output is not kept.
  Recorded() {
    Touch(levels / "a" / "level", 10);
    Touch(levels / "b" / "level", 20);
    s.wanted = {true, true, false};
    s.mode = 1;
    s.out_dir = out.path();
    found = FindLevels(levels.path(), {}).levels;
    BatchRun run;
    for (const LevelFolder& lf : found) {
      LevelResult r;
      r.level = lf;
      r.finished = true;
      r.outcome = lf.name == "a" ? Outcome::kWarnings : Outcome::kOk;
      r.warnings = {{"!!! x", 3}};
      r.warning_count = 3;
      r.counts = {true, 2, 8, 4, 100};
      // Matches the files touched below: model and export, but no picture.
      r.made = {true, true, false};
      r.new_log = true;
      for (const char* suffix : {".ogf", ".glb", ".log"}) Touch(out / (lf.name + suffix));
      run.results.push_back(r);
    }
    summary =
        SummaryJson(BatchReport{"1.0", "now", {}, &s, levels.path(), out.path(), false, &run});
  }
  std::map<std::string, LevelResult> Kept(const BatchSettings& now, const std::string& version) {
    // Scans the levels again on each call, so changes made to the files after construction are
    // seen.
    return UpToDate(summary, MadeWith(version, now), FindLevels(levels.path(), {}).levels, now);
  }
};

TEST(BatchUpdate, LevelsMadeFromTheSameInputsWithTheSameOptionsAreKept) {
  Recorded rec;
  std::map<std::string, LevelResult> kept = rec.Kept(rec.s, "1.0");
  ASSERT_EQ(2u, kept.size());
  const LevelResult& a = kept.at("a");
  EXPECT_TRUE(a.up_to_date);
  EXPECT_EQ(Outcome::kWarnings, a.outcome);
  // These values can come only from the summary's text, which shows that they survive being
  // written and read back.
  ASSERT_EQ(1u, a.warnings.size());
  EXPECT_EQ(3u, a.warnings[0].count);
  EXPECT_EQ(8u, a.counts.vertices);
  EXPECT_TRUE(a.made[1]);

  struct Change {
    const char* name;
    void (*apply)(Recorded&, BatchSettings&, std::string& version);
    // How many of the two levels are still kept: 0 where the change affects both, 1 where it
    // touches the files of one.
    size_t kept;
  } changes[] = {
      {"another version", [](Recorded&, BatchSettings&, std::string& v) { v = "1.1"; }, 0},
      {"another mode", [](Recorded&, BatchSettings& s, std::string&) { s.mode = 5; }, 0},
      {"a picture asked for", [](Recorded&, BatchSettings& s, std::string&) { s.wanted[2] = true; },
       0},
      {"textures", [](Recorded&, BatchSettings& s, std::string&) { s.textures = {"/t"}; }, 0},
      {"an input grew",
       [](Recorded& r, BatchSettings&, std::string&) { Touch(r.levels / "a" / "level", 11); }, 1},
      {"an input appeared",
       [](Recorded& r, BatchSettings&, std::string&) { Touch(r.levels / "a" / "level.geom"); }, 1},
      {"an input is newer",
       [](Recorded& r, BatchSettings&, std::string&) {
         // Moves the time forward by a whole second and leaves the size alone, so the time alone
         // must give the change away. Rewriting the file could land on the same timestamp.
         fs::last_write_time(
             r.levels / "b" / "level",
             fs::last_write_time(r.levels / "b" / "level") + std::chrono::seconds(1));
       },
       1},
      {"an output is gone",
       [](Recorded& r, BatchSettings&, std::string&) { fs::remove(r.out / "b.glb"); }, 1},
  };
  for (const Change& c : changes) {
    // A new record for each change, since some of them alter files on disk.
    Recorded fresh;
    // Changes go to a copy, so the record's settings stay as they were when the summary was made.
    BatchSettings now = fresh.s;
    std::string version = "1.0";
    c.apply(fresh, now, version);
    EXPECT_EQ(c.kept, fresh.Kept(now, version).size()) << c.name;
  }
  // A summary that cannot be used keeps nothing, so every level is converted again, and it must
  // not end the batch with an exception. The second text is valid JSON, but its entry has a bare
  // number for made_with and lacks the rest.
  EXPECT_TRUE(UpToDate("not json", MadeWith("1.0", rec.s), rec.found, rec.s).empty());
  EXPECT_TRUE(UpToDate(R"({"levels": [{"name": "a", "made_with": 3}]})", MadeWith("1.0", rec.s),
                       rec.found, rec.s)
                  .empty());
}

}  // namespace
}  // namespace morvane::batch
