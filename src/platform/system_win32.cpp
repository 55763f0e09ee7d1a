/*
 * Counts the cores in the process's affinity mask and looks up processes by id; SignalsBlocked
 * only zeroes its storage.
 */
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "platform/system.h"

namespace morvane {

unsigned AllowedCores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    // One bit per core: a mask of 0x0B gives 3.
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

SignalsBlocked::SignalsBlocked() : saved_{} {}
SignalsBlocked::~SignalsBlocked() = default;

uint64_t ProcessId() {
  return GetCurrentProcessId();
}

bool ProcessRunning(uint64_t pid) {
  if (pid == 0 || pid > 0xFFFFFFFFu) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A refused open still shows that the process exists; one that opens may have ended, so its exit
  // code is checked.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

}  // namespace morvane
