#pragma once
// The batch's own files (summary, report), put in place whole or not at all.
#include <filesystem>
#include <string>

namespace morvane::batch {

// Writes the text to path through a temporary file beside it, renamed into place once complete
// (a device or a pipe is written into directly); makes the missing folders first. False, with
// the reason in error, when it cannot.
bool WriteAtomically(const std::filesystem::path& path, const std::string& text,
                     std::string& error);

}  // namespace morvane::batch
