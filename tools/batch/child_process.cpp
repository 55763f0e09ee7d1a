/*
 * Launches programs with fork and execv, turns wait statuses into an exit code or signal text, and
 * holds output in memory files. StartChild builds argv before the fork, so the child only resets
 * signals, places descriptors and changes folder before execv. A child failing in between reports
 * on its error descriptor and exits with 127, because the parent already has its pid. Reaping that
 * pid is left to the caller.
 */
#include "batch/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace morvane::batch {

namespace {

// Between fork and exec only async-signal-safe calls: no malloc, no strerror, no stdio.
void WriteRaw(int fd, const char* s) {
  (void)!write(fd, s, strlen(s));
}

[[noreturn]] void ChildFail(int fd, const char* what, const char* exe) {
  // Saved first, since each write below may change errno.
  int e = errno;
  char num[16];
  int n = 0;
  // Digits come out lowest first and are written back to front: 13 is stored as '3', '1'. The n ==
  // 0 test makes 0 still give one digit.
  for (unsigned v = static_cast<unsigned>(e); n == 0 || v != 0; v /= 10)
    num[n++] = char('0' + v % 10);
  WriteRaw(fd, "ERR: ");
  WriteRaw(fd, what);
  WriteRaw(fd, " '");
  WriteRaw(fd, exe);
  WriteRaw(fd, "': errno ");
  while (n > 0) (void)!write(fd, &num[--n], 1);
  WriteRaw(fd, "\n");
  // Not exit: that would run the parent's atexit handlers and flush its copied stdio buffers a
  // second time.
  _exit(127);
}

}  // namespace

pid_t StartChild(const ChildCommand& command, std::string& error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.exe.c_str()));
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) {
    error = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // The batch's own handlers and mask are not the child's business.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // execv resets caught signals itself but leaves ignored ones ignored, so they are set back
    // here.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) signal(sig, SIG_DFL);
    int err_fd = command.err_fd >= 0 ? command.err_fd : 2;
    if (dup2(null_fd, 0) < 0) ChildFail(err_fd, "cannot give /dev/null to", command.exe.c_str());
    if (command.out_fd >= 0 && dup2(command.out_fd, 1) < 0) {
      ChildFail(err_fd, "cannot give the output to", command.exe.c_str());
    }
    if (command.err_fd >= 0 && dup2(command.err_fd, 2) < 0) {
      ChildFail(err_fd, "cannot give the error output to", command.exe.c_str());
    }
    // Comes before execv, so a relative exe would be looked up from cwd. Descriptor 2 is in place
    // by now.
    if (chdir(command.cwd.c_str()) != 0)
      ChildFail(2, "cannot enter the level folder for", command.exe.c_str());
    execv(command.exe.c_str(), argv.data());
    ChildFail(2, "cannot run", command.exe.c_str());
  }
  // Kept before close, which may overwrite it.
  int fork_errno = errno;
  close(null_fd);
  if (pid < 0) {
    error = std::string("cannot start a process: ") + std::strerror(fork_errno);
    return -1;
  }
  return pid;
}

ChildEnd DescribeWait(int wstatus) {
  ChildEnd e;
  if (WIFEXITED(wstatus)) {
    e.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    e.signal = WTERMSIG(wstatus);
  }
  return e;
}

std::string SignalName(int signal) {
  const char* abbrev = sigabbrev_np(signal);
  return abbrev ? std::string("SIG") + abbrev : std::to_string(signal);
}

std::string SignalText(int signal) {
  std::string s = "killed by signal " + SignalName(signal);
  if (const char* desc = sigdescr_np(signal)) s += std::string(" (") + desc + ")";
  return s;
}

int AnonymousFile(const char* name) {
  return memfd_create(name, MFD_CLOEXEC);
}

// pread takes explicit offsets, so the position left by whoever wrote to fd doesn't matter. End of
// file or an error ends the loop, and the bytes got so far are returned.
std::string ReadStart(int fd, size_t limit) {
  std::string out;
  out.resize(limit);
  size_t got = 0;
  while (got < limit) {
    ssize_t n = pread(fd, out.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

}  // namespace morvane::batch
