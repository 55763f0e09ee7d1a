#pragma once
// Test support: temporary folders, running a program end to end, and file helpers.
//
//   TempFolder dir;                                   // <tmp>/morvane-XXXXXX, removed at scope end
//   levelkit::LevelBuilder().Version(14)...WriteTo(dir);
//   RunResult r = RunProgram(dir, {"8"});             // the built morvane, in dir
//   EXPECT_EQ(r.status, 0);  EXPECT_EQ(r.out, "Trelix level ...");
//   EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"level", "out.ogf"}));
//
// The program runs with its folder as the current directory and standard input closed: file
// descriptor 0 is not open at all, so a key wait that reads it fails at once instead of blocking
// (note that the first file the program opens then gets descriptor 0). Arguments go to execv as
// they are, with no shell: empty and long arguments arrive unchanged.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace morvane::test {

// A fresh folder under the system temp directory, removed with all its contents on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
  int status = -1;         // the exit status; -1 when the program did not exit normally
  int signal = 0;          // the signal that ended it, 0 when it exited
  bool timed_out = false;  // killed after the time limit
};
std::ostream& operator<<(std::ostream& os, const RunResult& r);

// Runs exe with args (argv[0] is exe itself) in folder, standard input closed, and collects its
// output. A program still running after timeout_seconds is killed with its process group.
// Failing to start it gives status 127 and the reason in err.
RunResult RunExecutable(const std::string& exe, const std::filesystem::path& folder,
                        const std::vector<std::string>& args, int timeout_seconds = 120);

#ifdef MORVANE_EXE
// The built morvane program.
inline RunResult RunProgram(const std::filesystem::path& folder,
                            const std::vector<std::string>& args) {
  return RunExecutable(MORVANE_EXE, folder, args);
}
#endif

// The whole file; throws std::runtime_error when it cannot be read.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
// Creates or replaces the file; throws std::runtime_error when it cannot be written.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::filesystem::path& path);
// The names of the entries directly inside folder, sorted.
std::vector<std::string> ListFiles(const std::filesystem::path& folder);

}  // namespace morvane::test
