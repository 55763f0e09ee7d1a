#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/program.h"

namespace morvane {

ProgramScope::ProgramScope() {
  // A reader that went away, or a file-size limit, must fail the write with its reason, not
  // kill the run before it can say so or clean up.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

ProgramScope::~ProgramScope() = default;

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool FinishStandardOutput(std::string& reason) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  reason = std::strerror(errno != 0 ? errno : EIO);
  return false;
}

}  // namespace morvane
