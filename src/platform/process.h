#pragma once
// Child processes, the same on every system: a program started with its standard output and
// standard error going to files and standard input empty, waited for alongside the others, and
// ended when the parent is interrupted. The interrupts (SIGINT, SIGTERM, SIGHUP; Ctrl-C,
// Ctrl-Break and closing the console on Windows) only set a flag that the waits return on, so
// that the parent can clean up and then end as the interrupt would have ended it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The interrupt numbers, the same on every system.
inline constexpr int kInterruptSigint = 2;
inline constexpr int kInterruptSighup = 1;
inline constexpr int kInterruptSigterm = 15;

struct ChildCommand {
  std::string exe;                // the program's path; the child's first argument is the same
  std::vector<std::string> args;  // after the first, passed unchanged (no shell)
  std::string cwd;                // the child's current folder
  std::string out_path;           // its standard output, created or emptied
  std::string err_path;           // its standard error, created or emptied; "": out_path too
};

struct ChildProcess {
  int64_t pid = -1;
  void* handle = nullptr;  // the process handle, where the system has one
};

// How a child ended.
struct ChildEnd {
  int status = -1;  // the exit status; -1 when a signal ended it
  int signal = 0;   // the signal that ended it; on Windows the exception code of a crash
};

// Installs the interrupt handlers for as long as it lives, and puts the old ones back after.
struct InterruptScope {
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

// The first interrupt that arrived inside an InterruptScope, 0 when none did.
int PendingInterrupt();

// Ends the process as the interrupt would have: by the signal on POSIX (a shell sees 128 + it),
// with status 128 + it on Windows.
[[noreturn]] void EndByInterrupt(int interrupt);

// False, with the reason in error, when the files cannot be made or the program not started.
bool StartChild(const ChildCommand& command, ChildProcess& child, std::string& error);

struct EndedChild {
  size_t index = 0;  // into the `running` list given to WaitForChildren
  ChildEnd end;
};

// Waits up to timeout_ms (-1: no limit) until one of `running` ends or an interrupt arrives, and
// returns the children that have ended (their handles are released).
std::vector<EndedChild> WaitForChildren(std::vector<ChildProcess>& running, int timeout_ms);

// Ends a running child and waits for it; how it ended (by SIGTERM, or with status 143 on
// Windows, unless it ended by itself first).
ChildEnd EndChild(ChildProcess& child);

// Whether a process of that id still exists (a batch's leftovers belong to a dead one).
bool ProcessAlive(int64_t pid);
int64_t OwnProcessId();

// "SIGSEGV"; the number when the signal has no name ("0xC0000005" on Windows).
std::string SignalName(int signal);
// "killed by signal SIGSEGV (Segmentation fault)"; on Windows "ended by exception 0xC0000005
// (access violation)".
std::string SignalText(int signal);

// The folder that holds the running program, "" when the system cannot tell.
std::string OwnProgramFolder();
// A program's file name from its base name: "morvane" here, "morvane.exe" on Windows.
std::string ProgramFileName(const std::string& base);
// Whether `path` names a file this process may run.
bool IsRunnable(const std::string& path);
// The first runnable `file` in the folders of PATH, "" when there is none.
std::string FindOnPath(const std::string& file);

// The width of the console that standard error shows in, 0 when standard error is no console.
// A progress line drawn there uses only "\r" and blanks, which every console understands.
int ErrorConsoleColumns();

// One argument quoted for a Windows command line, as the C runtime splits it again: backslashes
// stay as they are except before a quote, where they are doubled, and the argument is quoted
// when it is empty or holds a blank or a quote.
std::string QuoteWindowsArgument(std::string_view arg);
// The whole command line: the program, then each argument, quoted and separated by spaces.
std::string WindowsCommandLine(const std::string& exe, const std::vector<std::string>& args);

}  // namespace morvane
