#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/key_wait.h"

namespace morvane {

namespace {

constexpr char kEscape = 0x1b;

// One byte, or none when the terminal sends nothing within its VTIME.
ssize_t ReadKey(char& key) {
  ssize_t n;
  while ((n = read(STDIN_FILENO, &key, 1)) < 0 && errno == EINTR) {
  }
  return n;
}

}  // namespace

KeyPress WaitForKey(FILE* out, bool enabled) {
  if (!enabled || !isatty(STDIN_FILENO)) return KeyPress::kNone;
  std::fflush(out);
  static bool hinted = false;
  if (!hinted && isatty(STDERR_FILENO)) std::fputs(kKeyWaitHint, stderr);
  hinted = true;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return KeyPress::kNone;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key = 0;
  KeyPress press = ReadKey(key) == 1 ? KeyPress::kKey : KeyPress::kNone;
  if (key == kEscape) {
    // A key such as an arrow sends Escape and more bytes at once; only a lone Escape counts.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char more;
    bool sequence = false;
    while (ReadKey(more) == 1) sequence = true;
    press = sequence ? KeyPress::kKey : KeyPress::kEscape;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return press;
}

}  // namespace morvane
