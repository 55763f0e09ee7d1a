/*
 * Starts, awaits and ends child processes, and turns signals into something a waiting parent can
 * see. While an InterruptScope lives, one handler records the first interrupt and writes a byte to
 * a pipe; WaitForChildren polls that pipe and then collects ended children with waitpid. Outside a
 * scope it falls back to short sleeps. The pipe, the flag and the saved handlers belong to the
 * whole process, so scopes must not overlap. The remaining functions answer questions about
 * signals, program paths and the console.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/process.h"

namespace morvane {

namespace {

// The handlers' way into the waits: one byte a signal. SIGCHLD wakes a wait as well.
int g_wake[2] = {-1, -1};
// Of a type that a handler may write while other code reads it; 0 means no interrupt.
volatile sig_atomic_t g_interrupt = 0;

// SIGCHLD is here only to wake a wait. g_old keeps the same order, so entry k there belongs to
// signal k here.
constexpr int kHandled[] = {SIGCHLD, SIGINT, SIGTERM, SIGHUP};
constexpr size_t kHandledCount = sizeof kHandled / sizeof kHandled[0];
struct sigaction g_old[kHandledCount];

// May run between any two instructions, so it calls only write and puts errno back for the code it
// interrupted. SIGINT followed by SIGTERM leaves SIGINT recorded.
void OnSignal(int sig) {
  int saved = errno;
  if (sig != SIGCHLD && g_interrupt == 0) g_interrupt = sig;
  unsigned char b = static_cast<unsigned char>(sig);
  // The pipe does not block: when it is full the byte is dropped, which loses nothing, as the
  // bytes already there wake the poll.
  if (g_wake[1] >= 0) (void)!write(g_wake[1], &b, 1);
  errno = saved;
}

// Ends when the non-blocking read finds the pipe empty. Bytes left behind would wake the next wait
// for nothing.
void Drain() {
  unsigned char buf[64];
  while (g_wake[0] >= 0 && read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

// Between fork and exec only async-signal-safe calls: no malloc, no strerror, no stdio.
void WriteRaw(int fd, const char* s) {
  (void)!write(fd, s, strlen(s));
}

[[noreturn]] void ChildFail(int fd, const char* what, const char* exe) {
  // Read first, since the writes below may change errno.
  int e = errno;
  char num[16];
  int n = 0;
  // Digits come out last first: 13 is stored as '3', '1' and written backwards below. The n == 0
  // test gives 0 its one digit.
  for (unsigned v = static_cast<unsigned>(e); n == 0 || v != 0; v /= 10) {
    num[n++] = char('0' + v % 10);
  }
  WriteRaw(fd, "ERR: ");
  WriteRaw(fd, what);
  WriteRaw(fd, " '");
  WriteRaw(fd, exe);
  WriteRaw(fd, "': errno ");
  while (n > 0) (void)!write(fd, &num[--n], 1);
  WriteRaw(fd, "\n");
  // _exit leaves alone the stdio buffers copied from the parent, which exit would write a second
  // time.
  _exit(127);
}

// Close-on-exec keeps the descriptor out of other programs; the copies dup2 makes on 1 and 2 do
// not inherit that flag.
int CreateFor(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) error = "cannot create '" + path + "': " + std::strerror(errno);
  return fd;
}

// Exit status 3 gives {3, 0}; an end by SIGTERM gives {-1, 15}.
ChildEnd Describe(int ws) {
  ChildEnd e;
  if (WIFEXITED(ws)) {
    e.status = WEXITSTATUS(ws);
  } else if (WIFSIGNALED(ws)) {
    e.signal = WTERMSIG(ws);
  }
  return e;
}

// Asks for each pid by itself, so children started elsewhere in the process are not collected. An
// ended entry stays in the list with pid -1, which keeps the indexes valid and prevents a second
// wait.
std::vector<EndedChild> Reap(std::vector<ChildProcess>& running) {
  std::vector<EndedChild> ended;
  for (size_t i = 0; i < running.size(); ++i) {
    if (running[i].pid <= 0) continue;
    int ws = 0;
    pid_t got;
    do {
      got = waitpid(static_cast<pid_t>(running[i].pid), &ws, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<pid_t>(running[i].pid)) {
      ended.push_back({i, Describe(ws)});
      running[i].pid = -1;
    }
  }
  return ended;
}

}  // namespace

InterruptScope::InterruptScope() {
  g_interrupt = 0;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // SA_NOCLDSTOP: a child that is merely stopped wakes nobody.
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  for (size_t k = 0; k < kHandledCount; ++k) sigaction(kHandled[k], &sa, &g_old[k]);
}

// The old handlers return before the pipe closes, or OnSignal could write to a closed descriptor.
// g_interrupt stays, so PendingInterrupt still answers afterwards.
InterruptScope::~InterruptScope() {
  for (size_t k = 0; k < kHandledCount; ++k) sigaction(kHandled[k], &g_old[k], nullptr);
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int PendingInterrupt() {
  return g_interrupt;
}

void EndByInterrupt(int interrupt) {
  // An end by signal flushes no stdio buffers.
  std::fflush(nullptr);
  signal(interrupt, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, interrupt);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(interrupt);
  // Reached only if the signal did not end the process; SIGINT then gives 130.
  _exit(128 + interrupt);
}

// True means only that the fork worked. A program that cannot be run shows later as exit status
// 127, with the reason in the error file.
bool StartChild(const ChildCommand& command, ChildProcess& child, std::string& error) {
  // Built before the fork, because the child must not allocate. The pointers lead into command's
  // own strings.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.exe.c_str()));
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) {
    error = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return false;
  }
  int out_fd = CreateFor(command.out_path, error);
  // A duplicate shares the file offset with out_fd, so the two streams follow each other in one
  // file instead of overwriting.
  int err_fd = out_fd < 0                 ? -1
               : command.err_path.empty() ? fcntl(out_fd, F_DUPFD_CLOEXEC, 0)
                                          : CreateFor(command.err_path, error);
  if (out_fd >= 0 && err_fd < 0 && error.empty()) error = std::strerror(errno);
  if (err_fd < 0) {
    if (out_fd >= 0) close(out_fd);
    close(null_fd);
    return false;
  }
  // Signals wait until the child has its own handlers: one sent to it before then (EndChild
  // right after the start) would run the parent's handler and be lost.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  pid_t pid = fork();
  if (pid == 0) {
    // Exec resets handlers but keeps ignored signals ignored, so each is set to its default, and
    // before the mask is lifted.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(null_fd, 0) < 0) ChildFail(err_fd, "cannot give /dev/null to", command.exe.c_str());
    if (dup2(out_fd, 1) < 0) ChildFail(err_fd, "cannot give the output to", command.exe.c_str());
    if (dup2(err_fd, 2) < 0) {
      ChildFail(err_fd, "cannot give the error output to", command.exe.c_str());
    }
    // The folder changes before execv, so a relative exe is looked up from cwd. From here on,
    // messages go to the child's own standard error.
    if (chdir(command.cwd.c_str()) != 0) {
      ChildFail(2, "cannot enter the folder for", command.exe.c_str());
    }
    execv(command.exe.c_str(), argv.data());
    ChildFail(2, "cannot run", command.exe.c_str());
  }
  // Kept before the calls below can change errno.
  int fork_errno = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(null_fd);
  close(out_fd);
  close(err_fd);
  if (pid < 0) {
    error = std::string("cannot start a process: ") + std::strerror(fork_errno);
    return false;
  }
  child.pid = pid;
  return true;
}

std::vector<EndedChild> WaitForChildren(std::vector<ChildProcess>& running, int timeout_ms) {
  std::vector<EndedChild> ended = Reap(running);
  // Children that ended earlier, or an interrupt already recorded, return at once without
  // sleeping.
  if (!ended.empty() || g_interrupt != 0) return ended;
  if (g_wake[0] < 0) {
    // No pipe for the handlers: look for ended children now and then.
    poll(nullptr, 0, timeout_ms < 0 || timeout_ms > 20 ? 20 : timeout_ms);
  } else {
    pollfd p{g_wake[0], POLLIN, 0};
    int n;
    do {
      n = poll(&p, 1, timeout_ms);
    } while (n < 0 && errno == EINTR && g_interrupt == 0);
    // Drained before the last Reap: a child that ends after the drain leaves a new byte for the
    // next wait.
    Drain();
  }
  return Reap(running);
}

ChildEnd EndChild(ChildProcess& child) {
  if (child.pid <= 0) return {};
  kill(static_cast<pid_t>(child.pid), SIGTERM);
  int ws = 0;
  while (waitpid(static_cast<pid_t>(child.pid), &ws, 0) < 0 && errno == EINTR) {
  }
  child.pid = -1;
  return Describe(ws);
}

bool ProcessAlive(int64_t pid) {
  // Zero and negative ids would address process groups. With a 32-bit pid_t, 4294967297 would turn
  // into 1, so an id that does not survive the cast is refused.
  if (pid <= 0 || static_cast<int64_t>(static_cast<pid_t>(pid)) != pid) return false;
  // Signal 0 only tests; EPERM means the process exists but may not be signalled.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int64_t OwnProcessId() {
  return getpid();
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

std::string OwnProgramFolder() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

std::string ProgramFileName(const std::string& base) {
  return base;
}

bool IsRunnable(const std::string& path) {
  struct stat st;
  // The regular-file test is needed because folders can pass X_OK too.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// With PATH "/usr/bin::/bin", "cc" is tried as "/usr/bin/cc", "./cc" and "/bin/cc".
std::string FindOnPath(const std::string& file) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest = path;
  for (;;) {
    size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    if (candidate.empty()) candidate.push_back('.');  // an empty entry is the current folder
    candidate.push_back('/');
    candidate.append(file);
    if (IsRunnable(candidate)) return candidate;
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

int ErrorConsoleColumns() {
  if (!isatty(2)) return 0;
  winsize ws{};
  if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  // A terminal that reports no width is taken as 80 columns, since 0 would mean no console.
  return 80;
}

}  // namespace morvane
