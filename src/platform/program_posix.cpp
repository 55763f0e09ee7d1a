#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/program.h"

namespace morvane {

namespace {

FILE* system_stdout = nullptr;
int first_error = 0;  // errno of the first write to standard output that failed

// Standard output's writes, which keep the reason of the first failure: a later call may
// overwrite errno, and a final flush with nothing left to write reports nothing.
ssize_t WriteStandardOutput(void*, const char* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(STDOUT_FILENO, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (first_error == 0) first_error = w == 0 ? EIO : errno;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  return static_cast<ssize_t>(n);
}

}  // namespace

ProgramScope::ProgramScope() {
  // A reader that went away, or a file-size limit, must fail the write with its reason, not
  // kill the run before it can say so or clean up.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::fflush(stdout);
  cookie_io_functions_t io{};
  io.write = WriteStandardOutput;
  FILE* out = fopencookie(nullptr, "w", io);
  if (!out) return;
  // Buffered as the system's standard output is: by line at a terminal, by block elsewhere.
  setvbuf(out, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, 1 << 16);
  system_stdout = stdout;
  stdout = out;
}

ProgramScope::~ProgramScope() {
  if (!system_stdout) return;
  FILE* out = stdout;
  stdout = system_stdout;
  system_stdout = nullptr;
  std::fclose(out);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool FinishStandardOutput(std::string& reason) {
  errno = 0;
  bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (first_error == 0 && flushed) return true;
  int error = first_error != 0 ? first_error : errno;
  reason = std::strerror(error != 0 ? error : EIO);
  return false;
}

}  // namespace morvane
