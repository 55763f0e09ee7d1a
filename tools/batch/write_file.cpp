/*
 * Creates the output, hands it the whole text and commits it, turning a failed create or commit
 * into a message that names the path.
 */
#include "batch/write_file.h"

#include <system_error>

#include "batch/paths.h"
#include "platform/output_file.h"

namespace morvane::batch {

namespace fs = std::filesystem;

bool WriteAtomically(const fs::path& path, const std::string& text, std::string& error,
                     const std::vector<FileId>& inputs) {
  std::error_code ec;
  // Passing ec selects the overload that reports failure without throwing; its value is not read.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  OutputFile f;
  if (!CreateOutput(f, TextOf(path), nullptr, inputs)) {
    error = "cannot create '" + TextOf(path) + "': " + OutputError(f);
    return false;
  }
  WriteBytes(f, text.data(), text.size());
  if (!CommitOutput(f)) {
    error = "cannot write '" + TextOf(path) + "': " + OutputError(f);
    return false;
  }
  return true;
}

}  // namespace morvane::batch
