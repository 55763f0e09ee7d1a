#pragma once
// The batch's own files (summary, report), put in place whole or not at all.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_input.h"

namespace morvane::batch {

// Writes the text to path through a temporary file beside it, renamed into place once complete
// (a device or a pipe is written into directly); makes the missing folders first. False, with
// the reason in error, when it cannot, or when the file is one of `inputs`.
bool WriteAtomically(const std::filesystem::path& path, const std::string& text, std::string& error,
                     const std::vector<FileId>& inputs = {});

}  // namespace morvane::batch
