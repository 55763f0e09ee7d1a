/*
 * Holds the run until a byte comes from the terminal, which leaves line and echo mode for the wait
 * and gets its saved settings back afterwards.
 */
#include "platform/key_wait.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace morvane {

void WaitForKey(FILE* out, bool enabled) {
  if (!enabled || !isatty(STDIN_FILENO)) return;
  std::fflush(out);
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace morvane
