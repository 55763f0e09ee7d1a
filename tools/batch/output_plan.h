#pragma once
// The output folder before anything is converted: every level's outputs named and checked
// against each other and against the inputs, and the leftovers of a batch that died removed.
#include <filesystem>
#include <string>
#include <vector>

#include "batch/level_scan.h"
#include "platform/file_input.h"

namespace morvane::batch {

// The batch's own files in the output folder, which no level may write.
struct ReservedFile {
  std::string name;  // relative to the output folder, '/' between parts
  const char* what;  // "the summary"
};

// The lock file that keeps a second batch out of the folder.
inline constexpr const char* kLockFile = ".morvane-batch.lock";

// Every file any level could write (for any of its steps, its trace and its failed trace) and
// every folder it needs, compared: a file two levels would write, or a file of one that another
// needs as a folder, is a problem naming both. Empty when there is none.
std::string NameClash(const std::vector<LevelFolder>& levels,
                      const std::vector<ReservedFile>& reserved);

// The files the levels read, as the system identifies them, whatever name leads there.
std::vector<FileId> InputIds(const std::vector<LevelFolder>& levels);

// The first existing output of any level, or of `own` (the summary, the report), that is one of
// the inputs under another name (a link, a hard link): the problem as a sentence, empty when
// there is none.
std::string OutputIsInput(const std::vector<LevelFolder>& levels,
                          const std::filesystem::path& out_dir, const std::vector<FileId>& inputs,
                          const std::vector<std::filesystem::path>& own);

// Removes, anywhere below the folder, the temporary files ("NAME.log.tmp-PID") and staging
// folders of batches whose process is gone. Returns how many went.
size_t RemoveLeftovers(const std::filesystem::path& out_dir);

}  // namespace morvane::batch
