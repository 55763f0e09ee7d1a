// The destination file: created only when it can be, put in place only when complete, and an
// existing file of that name left untouched by a run that fails or is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "levelkit/level_builder.h"
#include "ogf/ogf_reader.h"
#include "support/test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::FileExists;
using test::ListFiles;
using test::ReadFile;
using test::RunProgram;
using test::RunResult;
using test::TempFolder;
using test::WriteFile;

// A level of `records` textured objects, each with `vertices` vertices and one triangle. The
// vertex block's declaration is empty, so its vertices take no bytes in the file.
levelkit::LevelBuilder Level(uint32_t records, uint32_t vertices) {
  using namespace levelkit;
  std::vector<Object> objects;
  for (uint32_t n = 0; n < records; ++n) {
    objects.push_back(Object(n).GContainer(0, 0, vertices, 0, 0, 3).Head(0, 1));
  }
  LevelBuilder level;
  level.Version(14)
      .Shaders({"sh/tex"})
      .Visuals(objects)
      .GeomVertexBuffers({VBlock().Count(vertices)})
      .GeomIndexBuffers({IBlock({0, 1, 2})})
      .Cform({0, 0, 0, 1, 1, 1});
  return level;
}

const std::vector<uint8_t> kOldModel = {'o', 'l', 'd', ' ', 'm', 'o', 'd', 'e', 'l', 0, 1, 2};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- Running the program with a file-size limit, or watching it while it writes --------------

struct Started {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

// fork and execv, as RunProgram does, with standard input closed and, when given, a file-size
// limit set in the child before the program starts.
Started Start(const fs::path& folder, const std::vector<std::string>& args,
              std::optional<rlim_t> fsize = {}) {
  std::vector<std::string> all = {MORVANE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dir = folder.string();
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(0);
    if (fsize) {
      rlimit limit{*fsize, *fsize};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

std::string ReadToEnd(int fd) {
  std::string s;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      s.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return s;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The descriptor through which the program writes its model: a file in `folder` other than the
// level files (an unnamed temporary file shows as "<folder>/#<inode> (deleted)").
std::optional<std::string> OutputDescriptor(pid_t pid, const fs::path& folder) {
  std::error_code ec;
  fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const fs::directory_entry& e : fs::directory_iterator(fds, ec)) {
    char target[4096];
    ssize_t n = readlink(e.path().c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    fs::path t(std::string(target, static_cast<size_t>(n)));
    if (t.parent_path() != folder) continue;
    std::string name = t.filename().string();
    if (name == "level" || name == "level.geom" || name == "level.cform") continue;
    return e.path().string();
  }
  return {};
}

// ---- The tests --------------------------------------------------------------------------------

TEST(OutputSafety, DestinationThatCannotBeCreated) {
  struct Case {
    const char* name;
    std::string dest;
    std::string reason;
  };
  const Case cases[] = {
      {"missing_folder", "nowhere/out.ogf", "No such file or directory"},
      {"missing_folder_deeper", "sub/nowhere/out.ogf", "No such file or directory"},
      {"a_folder_of_that_name", "sub", "Is a directory"},
      {"a_folder_with_a_slash", "sub/", "Is a directory"},
      {"empty_name", "", "No such file or directory"},
  };
  for (const char* mode : {"0", "1"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " mode " + mode);
      TempFolder dir;
      Level(2, 3).WriteTo(dir);
      fs::create_directory(dir / "sub");
      RunResult r = RunProgram(dir, {mode, c.dest});
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_TRUE(EndsWith(r.out, "creating '" + c.dest + "'\nERR: cannot create '" + c.dest +
                                      "': " + c.reason + ".\n"))
          << r;
      EXPECT_EQ(r.out.find("making"), r.out.find("making normales")) << r;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(ListFiles(dir),
                (std::vector<std::string>{"level", "level.cform", "level.geom", "sub"}));
      EXPECT_TRUE(ListFiles(dir / "sub").empty());
    }
  }
}

TEST(OutputSafety, FailedWriteLeavesTheOldFileIntact) {
  struct Case {
    const char* mode;
    rlim_t limit;
  };
  // The model is 178 + 8 + 90 + 6 + 32 * 9000 + 6 bytes: every limit falls inside it.
  const Case cases[] = {{"0", 0}, {"0", 178}, {"0", 100000}, {"1", 0}, {"1", 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode + ", limit " + std::to_string(c.limit));
    TempFolder dir;
    Level(1, 9000).WriteTo(dir);
    WriteFile(dir / "out.ogf", kOldModel);
    Started p = Start(dir, {c.mode, "out.ogf"}, c.limit);
    ASSERT_GT(p.pid, 0);
    std::string out = ReadToEnd(p.out);
    int status = Wait(p.pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_TRUE(EndsWith(out, "ERR: cannot write 'out.ogf': File too large.\n")) << out;
    EXPECT_EQ(out.find("\nwriting '"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(dir / "out.ogf"), kOldModel);
    EXPECT_EQ(ListFiles(dir),
              (std::vector<std::string>{"level", "level.cform", "level.geom", "out.ogf"}));
  }
}

// Whatever name leads to it, a file the run read is never replaced by the model.
TEST(OutputSafety, DestinationIsNeverOneOfTheLevelFiles) {
  struct Case {
    const char* name;
    std::string dest;
  };
  const Case cases[] = {
      {"level", "level"},
      {"level_geom", "level.geom"},
      {"level_cform", "level.cform"},
      {"through_folders", "sub/../level.geom"},
      {"absolute", ""},  // the folder's absolute path + /level
      {"hard_link", "hard"},
      {"symbolic_link", "soft"},
      {"symbolic_link_to_a_link", "softer"},
  };
  for (const char* mode : {"0", "1"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " mode " + mode);
      TempFolder dir;
      Level(2, 3).WriteTo(dir);
      fs::create_directory(dir / "sub");
      fs::create_hard_link(dir / "level.geom", dir / "hard");
      fs::create_symlink("level.cform", dir / "soft");
      fs::create_symlink("soft", dir / "softer");
      std::string dest = c.dest.empty() ? (dir / "level").string() : c.dest;
      const std::vector<std::string> before = ListFiles(dir);
      const std::vector<uint8_t> level = ReadFile(dir / "level");
      const std::vector<uint8_t> geom = ReadFile(dir / "level.geom");
      const std::vector<uint8_t> cform = ReadFile(dir / "level.cform");
      RunResult r = RunProgram(dir, {mode, dest});
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_TRUE(EndsWith(r.out, "creating '" + dest + "'\nERR: cannot create '" + dest +
                                      "': it is one of the level's files.\n"))
          << r;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(ReadFile(dir / "level"), level);
      EXPECT_EQ(ReadFile(dir / "level.geom"), geom);
      EXPECT_EQ(ReadFile(dir / "level.cform"), cform);
      EXPECT_TRUE(fs::is_symlink(dir / "soft"));
      EXPECT_EQ(ListFiles(dir), before);
    }
  }
}

// A level that does not need level.geom does not read it, so that file is not one of its own.
TEST(OutputSafety, ALevelGeomThatWasNotReadMayBeReplaced) {
  TempFolder dir;
  levelkit::LevelBuilder().Version(12).Shaders({"sh/tex"}).WriteTo(dir);
  WriteFile(dir / "level.geom", kOldModel);
  RunResult r = RunProgram(dir, {"0", "level.geom"});
  EXPECT_EQ(r.status, 0) << r;
  std::vector<uint8_t> bytes = ReadFile(dir / "level.geom");
  EXPECT_TRUE(ReadOgf(bytes.data(), bytes.size()).has_children);
}

// A device is written into, never replaced: a full one fails the write with its reason, and
// /dev/null takes the model as a script that only wants the trace would expect.
TEST(OutputSafety, DevicesAreWrittenIntoNotReplaced) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(mode);
    TempFolder dir;
    Level(2, 3).WriteTo(dir);
    RunResult full = RunProgram(dir, {mode, "/dev/full"});
    EXPECT_EQ(full.status, 1) << full;
    EXPECT_TRUE(EndsWith(full.out, "ERR: cannot write '/dev/full': No space left on device.\n"))
        << full;
    RunResult null = RunProgram(dir, {mode, "/dev/null"});
    EXPECT_EQ(null.status, 0) << null;
    EXPECT_TRUE(EndsWith(null.out, "\nwriting '/dev/null' [v 6, i 6] OK\n")) << null;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"level", "level.cform", "level.geom"}));
  }
}

TEST(OutputSafety, KilledRunLeavesTheOldFileIntact) {
  TempFolder dir;
  // 100 children of 65536 vertices: some 200 MB to write.
  Level(100, 65536).WriteTo(dir);
  WriteFile(dir / "out.ogf", kOldModel);
  fs::path folder = fs::canonical(dir.path());
  Started p = Start(dir, {"0", "out.ogf"});
  ASSERT_GT(p.pid, 0);
  // Waits until part of the model is in the temporary file, then stops and kills the program.
  std::optional<std::string> fd;
  off_t written = 0;
  bool exited = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (written == 0 && std::chrono::steady_clock::now() < deadline) {
    if (!fd) fd = OutputDescriptor(p.pid, folder);
    struct stat st;
    if (fd && stat(fd->c_str(), &st) == 0) written = st.st_size;
    if (written > 0) break;
    int status = 0;
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!exited) {
    kill(p.pid, SIGSTOP);
    kill(p.pid, SIGKILL);
  }
  std::string out = ReadToEnd(p.out);
  if (!exited) {
    int status = Wait(p.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  ASSERT_GT(written, 0) << "the model was never seen being written\n" << out;
  EXPECT_LT(written, 200'000'000);
  EXPECT_EQ(out.find("\nwriting '"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir / "out.ogf"), kOldModel);
  EXPECT_EQ(ListFiles(dir),
            (std::vector<std::string>{"level", "level.cform", "level.geom", "out.ogf"}));
}

TEST(OutputSafety, RelativeDestinationWithFolders) {
  for (const char* mode : {"0", "1"}) {
    for (const char* dest : {"sub/out.ogf", "sub/deeper/out.ogf", "./sub/../sub/out.ogf"}) {
      SCOPED_TRACE(std::string(dest) + " mode " + mode);
      TempFolder dir;
      Level(2, 3).WriteTo(dir);
      fs::create_directories(dir / "sub" / "deeper");
      WriteFile(dir / dest, kOldModel);  // replaced by the complete model
      RunResult r = RunProgram(dir, {mode, dest});
      ASSERT_EQ(r.status, 0) << r;
      EXPECT_TRUE(EndsWith(r.out, std::string("\nwriting '") + dest + "' [v 6, i 6] OK\n")) << r;
      std::vector<uint8_t> bytes = ReadFile(dir / dest);
      OgfFile f = ReadOgf(bytes.data(), bytes.size());
      EXPECT_TRUE(f.has_children);
      EXPECT_EQ(f.children.size(), std::string(mode) == "0" ? 2u : 1u);
      EXPECT_EQ(ListFiles(dir),
                (std::vector<std::string>{"level", "level.cform", "level.geom", "sub"}));
      std::vector<std::string> want = {"deeper", "out.ogf"};
      if (std::string(dest) == "sub/deeper/out.ogf") {
        want = {"deeper"};
        EXPECT_EQ(ListFiles(dir / "sub" / "deeper"), (std::vector<std::string>{"out.ogf"}));
      }
      EXPECT_EQ(ListFiles(dir / "sub"), want);
    }
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// The destination as the user keeps it: a link stays a link, a file keeps its mode, and what a
// killed run left in the folder is cleared.
TEST(OutputSafety, TheDestinationKeepsItsLinkAndModeAndLeftoversAreCleared) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(mode);
    TempFolder dir;
    Level(2, 3).WriteTo(dir);
    fs::create_directory(dir / "models");
    WriteFile(dir / "models" / "real.ogf", kOldModel);
    ASSERT_EQ(chmod((dir / "models" / "real.ogf").c_str(), 0640), 0);
    fs::create_symlink("models/real.ogf", dir / "out.ogf");
    // A run killed by SIGKILL (no process has id 4194305) and one still running (this one).
    const std::string killed = ".real.ogf.4194305.0.tmp";
    const std::string running = ".real.ogf." + std::to_string(getpid()) + ".0.tmp";
    WriteFile(dir / "models" / killed, kOldModel);
    WriteFile(dir / "models" / running, kOldModel);
    RunResult r = RunProgram(dir, {mode, "out.ogf"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(EndsWith(r.out, "\nwriting 'out.ogf' [v 6, i 6] OK\n")) << r;
    ASSERT_TRUE(fs::is_symlink(dir / "out.ogf"));
    EXPECT_EQ(fs::read_symlink(dir / "out.ogf"), "models/real.ogf");
    std::vector<uint8_t> bytes = ReadFile(dir / "models" / "real.ogf");
    EXPECT_TRUE(ReadOgf(bytes.data(), bytes.size()).has_children);
    struct stat st;
    ASSERT_EQ(stat((dir / "models" / "real.ogf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ListFiles(dir / "models"), (std::vector<std::string>{running, "real.ogf"}));
  }
}

}  // namespace
}  // namespace morvane
