#include <windows.h>
// shellapi.h builds on windows.h.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/program.h"
#include "platform/win32_support.h"

namespace morvane {

namespace {

UINT saved_output_cp = 0;  // the console's code page before the run, when stdout is a console

}  // namespace

ProgramScope::ProgramScope() {
  // Bytes as they are: "\n" stays "\n", as on every other system.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  DWORD mode;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    saved_output_cp = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
  }
}

ProgramScope::~ProgramScope() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (saved_output_cp != 0) SetConsoleOutputCP(saved_output_cp);
  saved_output_cp = 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i], std::wcslen(wide[i])));
  LocalFree(wide);
  return args;
}

bool FinishStandardOutput(std::string& reason) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  reason = std::strerror(errno != 0 ? errno : EIO);
  return false;
}

}  // namespace morvane
