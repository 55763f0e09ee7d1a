// The Windows command line the platform layer builds for a child, quoted so that the C runtime
// splits it back into the same arguments: checked against a splitter written from the runtime's
// rules. Plain text in and out, so it runs on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace morvane {
namespace {

// How the C runtime of Windows splits a command line: the program up to the next quote when it
// starts with one, else up to a blank; then arguments where 2n backslashes before a quote are n
// and the quote toggles quoting, 2n+1 are n and a literal quote, other backslashes are literal,
// and "" inside quotes is one quote.
std::vector<std::string> SplitLikeWindows(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  std::string program;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) program += line[i];
  }
  out.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(slashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

TEST(ProcessCommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* arg;
    const char* quoted;
  } cases[] = {
      {"8", "8"},
      {"C:\\levels\\l01\\", "C:\\levels\\l01\\"},  // no blank: backslashes stay as they are
      {"", "\"\""},
      {"my level", "\"my level\""},
      {"C:\\my levels\\", "\"C:\\my levels\\\\\""},  // doubled before the closing quote
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.quoted, QuoteWindowsArgument(c.arg)) << c.arg;
}

TEST(ProcessCommandLine, TheRuntimeSplitsItBackIntoTheSameArguments) {
  std::vector<std::string> args{
      "8",
      "",
      "plain",
      "with space",
      "trailing backslash\\",
      "trailing backslashes\\\\",
      "C:\\levels\\",
      "\\\\server\\share\\my levels\\",
      "quote\"inside",
      "\"quoted\"",
      "\\\"",
      "\\\\\"",
      "ends in a quote\"",
      "   ",
      "\t",
      "C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5"
      "\xD0\xBB\xD1\x8C.ogf",
      "a\\\\b\\c",
      "\\"};
  std::string exe = "C:\\Program Files\\morvane\\morvane.exe";
  std::string line = WindowsCommandLine(exe, args);
  std::vector<std::string> expected{exe};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(expected, SplitLikeWindows(line)) << line;
  for (const std::string& a : args) {
    EXPECT_EQ((std::vector<std::string>{"x", a}), SplitLikeWindows("x " + QuoteWindowsArgument(a)))
        << a;
  }
}

}  // namespace
}  // namespace morvane
