// The parts of child processes that are the same text on every system.
#include "platform/process.h"

namespace morvane {

std::string QuoteWindowsArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each one is doubled, and the
    // quote itself escaped.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Before the closing quote they would escape it.
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

std::string WindowsCommandLine(const std::string& exe, const std::vector<std::string>& args) {
  // The program's own name is read up to the next quote, with no escapes: a path cannot hold one.
  std::string line(1, '"');
  line += exe;
  line += '"';
  for (const std::string& a : args) {
    line += ' ';
    line += QuoteWindowsArgument(a);
  }
  return line;
}

}  // namespace morvane
