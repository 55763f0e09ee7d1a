/*
 * Counts the cores open to this process, holds back asynchronous signals for a scope, and looks up
 * process ids. SignalsBlocked saves the thread's old mask and puts it back, so it must be
 * destroyed on the thread that made it.
 */
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/system.h"

namespace morvane {

static_assert(sizeof(sigset_t) <= 128, "the saved mask must fit");

unsigned AllowedCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  // Faults raised by the work itself cannot wait.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, s);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::memcpy(saved_, &old, sizeof old);
}

SignalsBlocked::~SignalsBlocked() {
  sigset_t old;
  std::memcpy(&old, saved_, sizeof old);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

uint64_t ProcessId() {
  return static_cast<uint64_t>(getpid());
}

bool ProcessRunning(uint64_t pid) {
  // For kill, 0 and negative ids mean process groups, so neither may reach it; signal 0 only
  // checks, and EPERM still means the process exists.
  if (pid == 0 || pid > static_cast<uint64_t>(INT32_MAX)) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace morvane
