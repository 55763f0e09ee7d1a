/*
 * Starts child processes with their output sent to files, waits for them while watching for
 * console interrupts, and answers questions about processes, programs and the console through the
 * Win32 API. StartChild hands the caller a process handle; WaitForChildren and EndChild close it
 * and clear its slot once the child has ended. The console handler and the waiting code share
 * g_interrupt and g_wake, which an InterruptScope sets up and tears down.
 */
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace morvane {

namespace {

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::string SystemText(DWORD code) {
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buf, hence the
  // cast and the LocalFree. IGNORE_INSERTS leaves %1 and the like alone, as no arguments are
  // passed.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n > 0 && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.')) w.pop_back();
  return w.empty() ? "error " + std::to_string(code) : Narrow(w);
}

// Zero means no interrupt. Atomic because the system runs the console handler on a thread of its
// own.
std::atomic<int> g_interrupt{0};
HANDLE g_wake = nullptr;

// Ctrl-C and Ctrl-Break are what SIGINT is on POSIX; a console closing or a session ending
// is SIGHUP's case.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  int interrupt = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      interrupt = kInterruptSigint;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      interrupt = kInterruptSighup;
      break;
    default:
      return FALSE;
  }
  int none = 0;
  // Only the first event is kept: a console close after a Ctrl-C leaves the Ctrl-C value. It is
  // stored before the event is set, so a wait that g_wake ends finds it.
  g_interrupt.compare_exchange_strong(none, interrupt);
  if (g_wake) SetEvent(g_wake);
  return TRUE;
}

HANDLE CreateFor(const std::string& path, std::string& error) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = "cannot create '" + path + "': " + SystemText(GetLastError());
  }
  return h;
}

// What a crash ends a process with: an exception code, which stands where a signal would.
constexpr DWORD kExceptionCodes = 0xC0000000;

// An exit code of 3 becomes status 3; 0xC0000005 becomes a signal, stored as the negative int
// -1073741819, which SignalName casts back to DWORD.
ChildEnd Describe(DWORD code) {
  ChildEnd end;
  if (code >= kExceptionCodes) {
    end.signal = static_cast<int>(code);
  } else {
    end.status = static_cast<int>(code);
  }
  return end;
}

// Polls the open handles without waiting. Ended children stay in the vector with a null handle, so
// the indices returned remain valid and no handle is closed twice.
std::vector<EndedChild> Reap(std::vector<ChildProcess>& running) {
  std::vector<EndedChild> ended;
  for (size_t i = 0; i < running.size(); ++i) {
    HANDLE h = static_cast<HANDLE>(running[i].handle);
    if (h == nullptr || WaitForSingleObject(h, 0) != WAIT_OBJECT_0) continue;
    DWORD code = 1;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    running[i].handle = nullptr;
    running[i].pid = -1;
    ended.push_back({i, Describe(code)});
  }
  return ended;
}

}  // namespace

// The flag and the event are ready before the handler that uses them is registered; the destructor
// removes the handler first. The event is manual-reset, so once set it stays signalled.
InterruptScope::InterruptScope() {
  g_interrupt = 0;
  g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptScope::~InterruptScope() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  if (g_wake) CloseHandle(g_wake);
  g_wake = nullptr;
}

int PendingInterrupt() {
  return g_interrupt.load();
}

void EndByInterrupt(int interrupt) {
  // ExitProcess does not run the C runtime's normal exit handling, so buffered output is flushed
  // here first.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(128 + interrupt));
}

bool StartChild(const ChildCommand& command, ChildProcess& child, std::string& error) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                               OPEN_EXISTING, 0, nullptr);
  if (null_in == INVALID_HANDLE_VALUE) {
    error = "cannot open NUL: " + SystemText(GetLastError());
    return false;
  }
  HANDLE out = CreateFor(command.out_path, error);
  bool shared = command.err_path.empty();
  HANDLE err = out == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE
               : shared                    ? out
                                           : CreateFor(command.err_path, error);
  auto close_all = [&] {
    CloseHandle(null_in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE && !shared) CloseHandle(err);
  };
  if (err == INVALID_HANDLE_VALUE) {
    close_all();
    return false;
  }
  // Only these three handles go to the child, not those of its brothers started meanwhile.
  HANDLE inherit[3] = {null_in, out, err};
  // With one file for both streams, out and err are the same handle, listed once here and closed
  // once in close_all.
  size_t inherited = shared ? 2 : 3;
  SIZE_T size = 0;
  // This call is expected to fail: it only reports the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attr_buf(size);
  auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &size) ||
      !UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                 inherited * sizeof(HANDLE), nullptr, nullptr)) {
    error = "cannot start a process: " + SystemText(GetLastError());
    close_all();
    return false;
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = null_in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = attrs;
  std::wstring app = Wide(command.exe);
  std::wstring line = Wide(WindowsCommandLine(command.exe, command.args));
  std::wstring cwd = Wide(command.cwd);
  PROCESS_INFORMATION pi{};
  BOOL ok =
      CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                     nullptr, cwd.empty() ? nullptr : cwd.c_str(), &si.StartupInfo, &pi);
  // Saved before the cleanup calls, which can overwrite the last error. The parent's file handles
  // are closed either way, as a started child has its own.
  DWORD why = GetLastError();
  DeleteProcThreadAttributeList(attrs);
  close_all();
  if (!ok) {
    error = "cannot run '" + command.exe + "': " + SystemText(why);
    return false;
  }
  CloseHandle(pi.hThread);
  child.pid = pi.dwProcessId;
  // The caller's ChildProcess now owns the process handle, until Reap or EndChild closes it.
  child.handle = pi.hProcess;
  return true;
}

// Children that have already ended, or a pending interrupt, make this return without waiting.
// After the wait all children are polled again, so several ends are gathered together; a timeout
// or an interrupt may leave the list empty.
std::vector<EndedChild> WaitForChildren(std::vector<ChildProcess>& running, int timeout_ms) {
  std::vector<EndedChild> ended = Reap(running);
  if (!ended.empty() || g_interrupt.load() != 0) return ended;
  std::vector<HANDLE> handles;
  if (g_wake) handles.push_back(g_wake);
  size_t waiting = 0;
  for (const ChildProcess& c : running) {
    if (c.handle == nullptr) continue;
    ++waiting;
    // MAXIMUM_WAIT_OBJECTS is 64: with g_wake and 70 children, 63 children fit, and since 71
    // exceeds 64 the timeout is capped at 50 ms.
    if (handles.size() < MAXIMUM_WAIT_OBJECTS) handles.push_back(static_cast<HANDLE>(c.handle));
  }
  DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  // More children than one wait can hold: look at the others now and then.
  if (waiting + (g_wake ? 1 : 0) > handles.size() && (timeout == INFINITE || timeout > 50)) {
    timeout = 50;
  }
  if (!handles.empty()) {
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
  } else {
    Sleep(timeout == INFINITE ? 20 : timeout);
  }
  return Reap(running);
}

ChildEnd EndChild(ChildProcess& child) {
  HANDLE h = static_cast<HANDLE>(child.handle);
  if (h == nullptr) return {};
  // If the child has already ended, this fails and the code read below is its own. Termination is
  // asynchronous, so the wait comes before reading the exit code.
  TerminateProcess(h, 128 + kInterruptSigterm);
  WaitForSingleObject(h, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  child.handle = nullptr;
  child.pid = -1;
  return Describe(code);
}

bool ProcessAlive(int64_t pid) {
  if (pid <= 0 || pid > 0xFFFFFFFFll) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // A process that has ended can still be opened while someone holds a handle to it, so the exit
  // code decides.
  bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
}

int64_t OwnProcessId() {
  return static_cast<int64_t>(GetCurrentProcessId());
}

std::string SignalName(int signal) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(signal)));
  return buf;
}

std::string SignalText(int signal) {
  struct Known {
    DWORD code;
    const char* what;
  } known[] = {{0xC0000005, "access violation"},
               {0xC00000FD, "stack overflow"},
               {0xC0000094, "integer division by zero"},
               {0xC000001D, "illegal instruction"},
               {0xC0000409, "stack buffer overrun"},
               {0xC0000017, "out of memory"},
               {0xC000013A, "Ctrl-C"}};
  std::string s = "ended by exception " + SignalName(signal);
  for (const Known& k : known) {
    if (k.code == static_cast<DWORD>(signal)) s += std::string(" (") + k.what + ")";
  }
  return s;
}

std::string OwnProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return "";
    // A truncated path returns the full buffer size, so only a smaller result is complete;
    // otherwise the buffer doubles, 260 to 520 and so on.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::string() : Narrow(path.substr(0, cut));
}

std::string ProgramFileName(const std::string& base) {
  return base + ".exe";
}

bool IsRunnable(const std::string& path) {
  DWORD attrs = GetFileAttributesW(Wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FindOnPath(const std::string& file) {
  const wchar_t* path = _wgetenv(L"PATH");
  if (path == nullptr) return "";
  std::string rest = Narrow(path);
  for (;;) {
    size_t semi = rest.find(';');
    // At the last entry semi is npos and substr takes the whole rest. Nothing is appended to file,
    // so its extension must be given.
    std::string dir = rest.substr(0, semi);
    if (!dir.empty()) {
      std::string candidate = dir + "\\" + file;
      if (IsRunnable(candidate)) return candidate;
    }
    if (semi == std::string::npos) return "";
    rest.erase(0, semi + 1);
  }
}

int ErrorConsoleColumns() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(h, &info)) {
    // Both edges are inclusive: Left 0 and Right 119 make 120 columns. This is the visible window,
    // not the scroll buffer's width.
    int cols = info.srWindow.Right - info.srWindow.Left + 1;
    if (cols > 0) return cols;
  }
  return 80;
}

}  // namespace morvane
