#pragma once
// One writer per folder: a lock taken on a file inside it, held until the holder ends (or dies:
// the system lets go of it then), which names the process that holds it. And which file a name
// leads to, for the checks that an output is none of the inputs.
#include <cstdint>
#include <string>

#include "platform/file_input.h"

namespace morvane {

struct DirLock {
  int fd = -1;
  void* handle = nullptr;
  DirLock() = default;
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
};

enum class LockResult { kLocked, kHeld, kFailed };

// Locks `folder` through the file `folder`/`name` (created when missing, left in place after)
// and writes this process's id into it. kHeld: another process holds it, `holder` is its id (0
// when it could not be read). kFailed: the file cannot be made or locked, the reason in error.
LockResult LockFolder(const std::string& folder, const std::string& name, DirLock& lock,
                      int64_t& holder, std::string& error);

// The file a name leads to after following links; false when there is none.
bool FileIdOf(const std::string& path, FileId& id);

}  // namespace morvane
