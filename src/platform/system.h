#pragma once
// What the rest of the platform layer asks of the system beyond files: the cores it may use, and
// keeping asynchronous signals away from a stretch of work that must not be cut.
#include <cstdint>

namespace morvane {

// The cores this process may run on (affinity masks and cgroups narrow them), at least 1.
unsigned AllowedCores();

// While alive, the catchable asynchronous signals (SIGINT, SIGTERM, SIGHUP, ...) wait in this
// thread instead of ending the process; threads started meanwhile inherit that. Windows has no
// such signals, and there it does nothing.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  alignas(8) unsigned char saved_[128];  // the thread's previous signal mask
};

// The process's id, and whether a process of that id is still running.
uint64_t ProcessId();
bool ProcessRunning(uint64_t pid);

}  // namespace morvane
