// Faults of the machine around a run, end to end: a trace that cannot be written, a model sent
// into a pipe whose reader goes away, and a level file cut short while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/fixtures.h"
#include "levelkit/level_builder.h"
#include "support/test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::ListFiles;
using test::ReadFile;
using test::RunProgram;
using test::RunResult;
using test::TempFolder;
using test::WriteFile;

struct Ended {
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when a signal ended the run
  int signal = 0;
};

std::string Drain(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) s.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return s;
}

// Runs morvane in `folder` with standard output on `out_fd` (opened by the caller, closed here),
// standard error collected, and a file-size limit when given.
Ended RunWithOutput(const fs::path& folder, const std::vector<std::string>& args, int out_fd,
                    std::optional<rlim_t> fsize = {}) {
  std::vector<std::string> all = {MORVANE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dir = folder.string();
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err[1], 2);
    close(0);
    if (fsize) {
      rlimit limit{*fsize, *fsize};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_fd);
  close(err[1]);
  Ended e;
  e.err = Drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

// A trace that does not reach its reader is a failed run, with the reason on standard error.
TEST(WriteFaults, ATraceThatCannotBeWrittenFailsTheRun) {
  struct Case {
    const char* name;
    std::function<int(const fs::path&)> open_out;  // the descriptor for standard output
    std::optional<rlim_t> fsize;
    std::string reason;
  };
  const Case cases[] = {
      {"full_device",
       [](const fs::path&) { return open("/dev/full", O_WRONLY | O_CLOEXEC); },
       {},
       "No space left on device"},
      {"file_size_limit",
       [](const fs::path& dir) {
         return open((dir / "trace").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
       },
       rlim_t{100}, "File too large"},
      {"pipe_without_reader",
       [](const fs::path&) {
         int p[2];
         if (pipe2(p, O_CLOEXEC) != 0) return -1;
         close(p[0]);
         return p[1];
       },
       {},
       "Broken pipe"},
  };
  for (const char* mode : {"8", "0"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " mode " + mode);
      TempFolder dir;
      test::SmallCompleteLevel().WriteTo(dir);
      int out = c.open_out(dir.path());
      ASSERT_GE(out, 0);
      Ended e = RunWithOutput(dir, {mode, "out.ogf"}, out, c.fsize);
      EXPECT_EQ(e.signal, 0) << "ended by a signal";
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.err, "morvane: cannot write the trace: " + c.reason + "\n");
    }
  }
}

// A model written into a pipe whose reader goes away: a write error, not a death by SIGPIPE.
TEST(WriteFaults, AModelPipeWhoseReaderGoesAwayIsAWriteError) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(mode);
    TempFolder dir;
    // Some 3 MB of model, more than a pipe holds.
    std::vector<levelkit::Object> objects;
    for (uint32_t n = 0; n < 50; ++n) {
      objects.push_back(levelkit::Object(n).GContainer(0, 0, 2000, 0, 0, 3).Head(0, 1));
    }
    levelkit::LevelBuilder()
        .Version(14)
        .Shaders({"sh/tex"})
        .Visuals(objects)
        .GeomVertexBuffers({levelkit::VBlock().Count(2000)})
        .GeomIndexBuffers({levelkit::IBlock({0, 1, 2})})
        .WriteTo(dir);
    std::string fifo = (dir / "model.ogf").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread reader([&] {
      int fd = open(fifo.c_str(), O_RDONLY);  // waits for the program to open its end
      char some[100];
      (void)!read(fd, some, sizeof some);
      close(fd);
    });
    RunResult r = RunProgram(dir, {mode, "model.ogf"});
    reader.join();
    EXPECT_EQ(r.signal, 0) << r;
    EXPECT_EQ(r.status, 1) << r;
    const std::string tail = "ERR: cannot write 'model.ogf': Broken pipe.\n";
    EXPECT_TRUE(r.out.size() >= tail.size() &&
                r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0)
        << r;
  }
}

std::string TextOf(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The bytes the program has read so far by its system calls, or -1 once it is gone.
long long BytesRead(pid_t pid) {
  std::string io = TextOf("/proc/" + std::to_string(pid) + "/io");
  size_t at = io.find("rchar:");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 6));
}

// level.geom cut short while the program reads it: the run ends with the file's name and status
// 1, and the old model stays. The program is stopped while it reads the file, the file is cut,
// and the program goes on.
TEST(WriteFaults, ALevelFileCutShortWhileItIsReadEndsTheRun) {
  TempFolder dir;
  test::SmallCompleteLevel().WriteTo(dir);
  // 200 MB of an unknown chunk, which the run reads and skips.
  {
    FILE* geom = std::fopen((dir / "level.geom").c_str(), "ab");
    ASSERT_NE(geom, nullptr);
    const uint32_t size = 200u << 20;
    const uint8_t header[8] = {
        0x77, 0, 0, 0, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    std::fwrite(header, 1, 8, geom);
    ASSERT_EQ(ftruncate(fileno(geom), static_cast<off_t>(ftell(geom)) + size), 0);
    std::fclose(geom);
  }
  const std::vector<uint8_t> old_model = {'o', 'l', 'd'};
  WriteFile(dir / "out.ogf", old_model);
  fs::path geom = fs::canonical(dir / "level.geom");
  const auto full = static_cast<long long>(fs::file_size(geom));
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  std::string dir_name = dir.path().string();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(0);
    if (chdir(dir_name.c_str()) != 0) _exit(126);
    execl(MORVANE_EXE, MORVANE_EXE, "0", "out.ogf", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // Stopped once it has read more than the small files and the libraries hold, and less than
  // all of level.geom; cut then, the file is no longer what it was when the run opened it.
  long long done = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      done = BytesRead(pid);
    } catch (const std::exception&) {
      break;  // the program has ended
    }
    if (done > (8 << 20)) {
      kill(pid, SIGSTOP);
      done = BytesRead(pid);
      break;
    }
  }
  bool inside = done > (8 << 20) && done < full;
  if (inside) fs::resize_file(geom, 1 << 20);
  kill(pid, SIGCONT);
  std::string trace = Drain(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(inside) << "the program was never seen inside level.geom (" << done << " of " << full
                      << " bytes read)\n"
                      << trace;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string tail = "ERR: 'level.geom' changed while it was read.\n";
  EXPECT_TRUE(trace.size() >= tail.size() &&
              trace.compare(trace.size() - tail.size(), tail.size(), tail) == 0)
      << trace;
  EXPECT_EQ(ReadFile(dir / "out.ogf"), old_model);
  EXPECT_EQ(ListFiles(dir),
            (std::vector<std::string>{"level", "level.cform", "level.geom", "out.ogf"}));
}

}  // namespace
}  // namespace morvane
