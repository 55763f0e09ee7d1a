/*
 * Wraps reading the input and starting and committing the output, so that each failure becomes one
 * message through Messages and a false result.
 */
#include "toolkit/model_input.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace morvane::tool {

bool ReadModelFile(const Messages& m, const std::string& path, FileBytes& bytes) {
  // Cleared first, so that a value left by an earlier call is not reported as this failure's
  // reason.
  errno = 0;
  if (ReadWholeFile(path, bytes)) return true;
  int error = errno;
  if (error == 0) {
    // A refusal that sets no error: a folder is the one the reader makes itself.
    std::error_code ec;
    bool folder = std::filesystem::is_directory(
        std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
    error = folder ? EISDIR : EIO;
  }
  m.Error("cannot read '" + path + "'", SystemReason(error));
  return false;
}

// Only the first recorded problem is shown, with a general text when the view holds none.
void SayNotAModel(const Messages& m, const std::string& path, const OgfView& view) {
  std::string reason =
      view.problems.empty() ? "nothing of a model could be read" : view.problems.front().text;
  m.Error("'" + path + "' is not a model file", reason);
}

bool StartOutput(const Messages& m, OutputFile& file, const std::string& dest, FileId input,
                 std::vector<uint8_t>* memory) {
  // The input's identity goes along so that CreateOutput can refuse to write over it; `is_input`
  // then picks the message for that case.
  if (CreateOutput(file, dest, memory, {input})) return true;
  m.Error("cannot create '" + dest + "'", file.is_input ? "it is the input" : OutputError(file));
  return false;
}

bool FinishOutput(const Messages& m, OutputFile& file) {
  if (CommitOutput(file)) return true;
  m.Error("cannot write '" + file.dest + "'", OutputError(file));
  return false;
}

}  // namespace morvane::tool
