#pragma once
// What every program of the toolset does around its work, the same on every system: it takes
// its arguments as UTF-8, writes standard output as bytes (no newline translation, a console
// switched to UTF-8 for the run and restored after it), turns a closed pipe or a file-size
// limit into a failed write rather than a killed process, and checks at the end that standard
// output took every byte.
#include <string>
#include <vector>

namespace morvane {

// Set up once, first thing in main; the destructor puts the console back as it was.
struct ProgramScope {
  ProgramScope();
  ~ProgramScope();
  ProgramScope(const ProgramScope&) = delete;
  ProgramScope& operator=(const ProgramScope&) = delete;
};

// The arguments after the program's name, as UTF-8, whatever the system passes them as.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Flushes standard output. False when this or any earlier write to it failed; `reason` is then
// the system's text for the error ("No space left on device").
bool FinishStandardOutput(std::string& reason);

}  // namespace morvane
