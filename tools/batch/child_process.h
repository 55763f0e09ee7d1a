#pragma once
// Starting the programs a batch runs, one process each: a crash or running out of memory in
// one of them touches nothing else.
#include <sys/types.h>

#include <string>
#include <vector>

namespace morvane::batch {

struct ChildCommand {
  std::string exe;                // absolute path; argv[0] is the same
  std::vector<std::string> args;  // after argv[0], unchanged (no shell)
  std::string cwd;                // the child's current folder
  int out_fd = -1;                // its standard output
  int err_fd = -1;                // its standard error
};

// fork and exec with standard input from /dev/null. Returns the child's pid, or -1 with the
// reason in error. A child that cannot exec writes why to err_fd and exits with status 127.
pid_t StartChild(const ChildCommand& command, std::string& error);

// How a child ended, as waitpid reported it.
struct ChildEnd {
  int status = -1;  // the exit status; -1 when a signal ended it
  int signal = 0;
};
ChildEnd DescribeWait(int wstatus);

// "SIGSEGV"; the number when the signal has no name.
std::string SignalName(int signal);
// "killed by signal SIGSEGV (Segmentation fault)".
std::string SignalText(int signal);

// An anonymous file for what a child writes that is not kept (its standard error, an exporter's
// messages); -1 when none can be made.
int AnonymousFile(const char* name);
// Up to limit bytes from the start of fd.
std::string ReadStart(int fd, size_t limit);

}  // namespace morvane::batch
