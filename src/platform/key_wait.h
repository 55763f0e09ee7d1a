#pragma once
#include <cstdio>

namespace morvane {

enum class KeyPress {
  kNone,    // no wait: disabled, or standard input is no terminal
  kKey,     // a key: the run goes on
  kEscape,  // Escape: the caller stops waiting for the rest of the run
};

// Waits for one key press without echo when standard input is a terminal (a console on
// Windows); returns at once otherwise, so that scripts never block. `out` is flushed first so
// the warning is visible. The first wait of a run tells a person at the terminal, on standard
// error when that is a terminal too, that Escape ends the waits.
KeyPress WaitForKey(FILE* out, bool enabled);

// What the first wait prints to standard error.
inline constexpr const char* kKeyWaitHint = "(a key goes on, Esc stops waiting)\n";

}  // namespace morvane
