#pragma once
// The skeleton every model tool runs in, so that they behave as one toolset: UTF-8 arguments
// parsed by CLI11, `--help` and `--version` on standard output with status 0, a wrong argument
// as "<program>: <what is wrong>" and a usage hint on standard error with status 1, errors as
// "<program>: <what>: <reason>" on standard error, running out of memory as "<program>: out of
// memory" with status 1, and a standard output that did not take every byte as a failure.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::tool {

// The exit statuses of every program of the toolset.
inline constexpr int kClean = 0;         // done, and nothing to read
inline constexpr int kNotDone = 1;       // could not be done
inline constexpr int kWorthReading = 2;  // done, with something worth reading

// Where a tool's output and messages go: standard output and standard error, or other streams
// when a tool's path runs inside another program (a test, the fuzz target).
struct Messages {
  const char* program = "";
  std::FILE* out = stdout;
  std::FILE* err = stderr;

  // "<program>: <what>: <reason>" on err; control characters in either are shown escaped.
  void Error(std::string_view what, std::string_view reason) const;
  // "<program>: <text>" on err: a warning, or a second line to an error.
  void Say(std::string_view text) const;
};

struct ToolSpec {
  const char* name;         // the program's name
  const char* synopsis;     // the operands and options after the name, for the usage lines
  const char* description;  // what the program does, the first paragraph of --help
  const char* statuses;     // what 0, 1 and 2 mean for this program, one line each
  const char* output;       // what its standard output holds ("the listing")
  const char* footer = "";  // more text after the options
};

// Adds the tool's options and operands to the parser.
using DefineOptions = std::function<void(CLI::App&)>;
// Does the tool's work once the arguments are parsed; returns the exit status.
using RunWork = std::function<int(const Messages&)>;

// Parses `args` (without the program's name) and runs the work; every exit status of the tool
// comes from here but the one for a failed standard output.
int RunTool(const ToolSpec& tool, const std::vector<std::string>& args, const Messages& messages,
            const DefineOptions& define, const RunWork& run);

// The whole of main: the program's scope, its arguments, RunTool, and the final check of
// standard output ("<program>: cannot write <output>: <reason>", status 1).
int ToolMain(int argc, char** argv, const ToolSpec& tool, const DefineOptions& define,
             const RunWork& run);

// `name` with every control character, and every byte that is not well-formed UTF-8, written
// as \xHH, so that a name from a file cannot drive the terminal it is printed on.
std::string Printable(std::string_view name);

// "'name'", escaped as Printable does: how messages quote files and names.
std::string Quoted(std::string_view name);

// The system's text for errno `error` ("No such file or directory").
std::string SystemReason(int error);

}  // namespace morvane::tool
