// The program's frame on POSIX systems: standard output takes bytes as they are, and a write to
// it that fails is reported at the end with the reason of the first failure, instead of the run
// ending by a signal or with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/platform_fixture.h"
#include "platform/program.h"

namespace {

using namespace morvane;
using namespace morvane::test;

struct Ended {
  std::string report;  // what the child wrote to its report pipe
  int status = -1;     // its exit status, or -1 when a signal ended it
};

// Runs `body` in a child whose standard output is set up by `plumb`, inside a ProgramScope; the
// child reports FinishStandardOutput's answer.
Ended InChild(const std::function<void()>& plumb, const std::function<void()>& body) {
  int report[2];
  if (pipe(report) != 0) return {};
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    plumb();
    std::string line;
    {
      ProgramScope scope;
      body();
      std::string reason;
      line = FinishStandardOutput(reason) ? "ok" : "failed: " + reason;
    }
    (void)!write(report[1], line.data(), line.size());
    _exit(0);
  }
  close(report[1]);
  Ended e;
  char buf[256];
  ssize_t n;
  while ((n = read(report[0], buf, sizeof buf)) > 0) e.report.append(buf, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return e;
}

// A trace longer than any buffer, and a later call that sets errno to something else.
void LongTrace() {
  for (int i = 0; i < 20000; ++i) std::printf("Type 0x%04X, compress 0x0000, size %d\n", i, i);
  errno = 0;
  FILE* none = std::fopen("/nonexistent/file", "rb");
  if (none) std::fclose(none);
}

TEST(ProgramPosix, AFailedTraceIsReportedWithTheFirstReason) {
  struct Case {
    const char* name;
    std::function<void()> plumb;
    std::string report;
  };
  const Case cases[] = {
      {"full_device",
       [] {
         int fd = open("/dev/full", O_WRONLY);
         dup2(fd, 1);
       },
       "failed: No space left on device"},
      {"pipe_without_reader",
       [] {
         int p[2];
         if (pipe(p) != 0) _exit(3);
         close(p[0]);
         dup2(p[1], 1);
       },
       "failed: Broken pipe"},
      {"file_size_limit",
       [] {
         Scratch* dir = new Scratch;  // left for the parent's folder cleanup to miss: tiny
         int fd = open((*dir)["trace"].c_str(), O_WRONLY | O_CREAT, 0600);
         dup2(fd, 1);
         rlimit limit{1000, 1000};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       "failed: File too large"},
      {"closed", [] { close(1); }, "failed: Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ended e = InChild(c.plumb, LongTrace);
    EXPECT_EQ(e.status, 0) << "ended by a signal";
    EXPECT_EQ(e.report, c.report);
  }
}

TEST(ProgramPosix, StandardOutputTakesEveryByteAsItIs) {
  Scratch dir;
  std::string path = dir["trace"];
  const std::string text = std::string("progress 10%\r progress 20%\r\n") + '\0' + "end\n";
  Ended e = InChild(
      [&] {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
      },
      [&] {
        std::fwrite(text.data(), 1, text.size(), stdout);
        for (int i = 0; i < 5000; ++i) std::printf("%05d\n", i);
      });
  EXPECT_EQ(e.report, "ok");
  std::string want = text;
  for (int i = 0; i < 5000; ++i)
    want += std::string(5 - std::to_string(i).size(), '0') + std::to_string(i) + "\n";
  std::vector<uint8_t> got = Get(path);
  EXPECT_EQ(std::string(got.begin(), got.end()), want);
}

TEST(ProgramPosix, ArgumentsAreTakenAsTheyCome) {
  char prog[] = "morvane", a[] = "8", b[] = "Уровни/модель.ogf", c[] = "";
  char* argv[] = {prog, a, b, c, nullptr};
  EXPECT_EQ(ProgramArguments(4, argv), (std::vector<std::string>{"8", "Уровни/модель.ogf", ""}));
}

}  // namespace
