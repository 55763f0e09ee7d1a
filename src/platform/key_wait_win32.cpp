#include <conio.h>
#include <windows.h>

#include "platform/key_wait.h"

namespace morvane {

namespace {

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

KeyPress WaitForKey(FILE* out, bool enabled) {
  // _isatty is true for NUL too; only a console answers GetConsoleMode.
  if (!enabled || !IsConsole(STD_INPUT_HANDLE)) return KeyPress::kNone;
  std::fflush(out);
  static bool hinted = false;
  if (!hinted && IsConsole(STD_ERROR_HANDLE)) std::fputs(kKeyWaitHint, stderr);
  hinted = true;
  int key = _getch();
  // Arrows and function keys come as two codes, the first 0 or 0xE0.
  if (key == 0 || key == 0xE0) {
    _getch();
    return KeyPress::kKey;
  }
  return key == 27 ? KeyPress::kEscape : KeyPress::kKey;
}

}  // namespace morvane
