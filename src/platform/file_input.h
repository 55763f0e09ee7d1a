#pragma once
// Whole-file input: a level file is mapped (or read) once and then only looked at through Cursor.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

// Which file a name leads to, after following links: two names with the same id are one file.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

struct FileBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  FileId id;
  void* map = nullptr;         // the mapping, when the file was mapped
  std::vector<uint8_t> owned;  // the contents, when the file was read instead

  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();
};

// False when the file cannot be opened or read. `populate` maps every page up front, which is
// cheaper than faulting them in one by one when all of them will be read.
bool ReadWholeFile(const std::string& path, FileBytes& file, bool populate = false);

// Faults the pages of a mapped file in on up to `threads` threads, so that a reader that will
// look at all of it does not take every fault on one.
void TouchPages(const FileBytes& file, unsigned threads);

}  // namespace morvane
