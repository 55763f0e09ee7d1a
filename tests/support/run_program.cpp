// Runs a program end to end: fork and execv, no shell, standard input closed, output through pipes.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>

#include "support/test_support.h"

namespace morvane::test {

namespace {

// Between fork and exec the child may only make async-signal-safe calls: no strerror, no malloc.
void ChildFail(const char* what) {
  // Digits are stored lowest first and written backwards: 13 becomes '3', '1' and prints as "13".
  // Testing n == 0 lets an errno of 0 still give one digit.
  char num[16];
  int n = 0;
  for (unsigned e = static_cast<unsigned>(errno); n == 0 || e != 0; e /= 10)
    num[n++] = char('0' + e % 10);
  (void)!write(2, what, strlen(what));
  (void)!write(2, "errno ", 6);
  while (n > 0) (void)!write(2, &num[--n], 1);
  (void)!write(2, "\n", 1);
  // Unlike exit, _exit does not flush the stdio buffers copied from the parent, whose text would
  // otherwise come out twice.
  _exit(127);
}

// dup2 leaves close-on-exec off on the new descriptor, but does nothing when both numbers are
// equal, so that case clears the flag itself.
void MoveTo(int from, int to) {
  if (from == to) {
    fcntl(to, F_SETFD, 0);  // keep it across exec
  } else if (dup2(from, to) < 0) {
    ChildFail("dup2 failed: ");
  }
}

}  // namespace

RunResult RunExecutable(const std::string& exe, const std::filesystem::path& folder,
                        const std::vector<std::string>& args, int timeout_seconds) {
  RunResult result;
  // The argument array and dir are built before the fork because the child must not allocate. The
  // pointers refer to the caller's strings, which outlive the call.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string dir = folder.string();

  int out_pipe[2], err_pipe[2];
  // Close-on-exec drops the original pipe ends when the program starts, leaving it only the copies
  // on 1 and 2.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.status = 127;
    result.err = "pipe failed";
    return result;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    result.status = 127;
    result.err = "pipe failed";
    return result;
  }

  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so that a timeout kills whatever it started too
    MoveTo(out_pipe[1], 1);
    MoveTo(err_pipe[1], 2);
    close(0);
    if (chdir(dir.c_str()) != 0) ChildFail("chdir failed: ");
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails, since on success it does not return.
    ChildFail("exec failed: ");
  }
  // The parent must give up its write ends, or its reads would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.status = 127;
    result.err = "fork failed";
    return result;
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    // Computed anew on each pass, so a program that keeps printing cannot stretch its limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!result.timed_out && left.count() <= 0) {
      kill(-pid, SIGKILL);
      // The child may not have reached setpgid yet, in which case the group does not exist and
      // only this call hits it.
      kill(pid, SIGKILL);
      result.timed_out = true;
    }
    // After the kill, each poll waits up to a second for output still in the pipes. Before it, the
    // wait is what remains: 400 ms into a limit of 1 s, at most 600 ms.
    int ready = poll(fds, 2, result.timed_out ? 1000 : static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0 && result.timed_out) break;  // something outside the group holds a pipe
    for (int i = 0; i < 2; ++i) {
      // A hang-up sets revents too, so the read below gets whatever is left and then 0 for the
      // end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // Only an early break out of the loop leaves anything to close here.
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);

  int wstatus = 0;
  // An interrupted wait is repeated; otherwise wstatus would still be 0 and look like a clean
  // exit.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    // status keeps its -1 here, which tells a killed program from one that exited.
    result.signal = WTERMSIG(wstatus);
  }
  return result;
}

std::ostream& operator<<(std::ostream& os, const RunResult& r) {
  os << "status " << r.status;
  if (r.signal) os << ", signal " << r.signal;
  if (r.timed_out) os << ", timed out";
  return os << "\n--- stdout ---\n" << r.out << "--- stderr ---\n" << r.err << "---";
}

}  // namespace morvane::test
