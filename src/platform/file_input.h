#pragma once
// Whole-file input: a level or model file is read into memory once and then only looked at
// through Cursor. Reading it whole (rather than mapping it) means a file that another process
// cuts short later cannot take the run down; one that changes while it is read is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace morvane {

// Which file a name leads to, after following links: two names with the same id are one file
// (device and inode; on Windows, volume serial number and file index).
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Memory for a file's contents, taken from the system in one piece with its pages made ready up
// front (faulting them in one by one as the file is copied in costs more than the copy).
class FileBlock {
 public:
  FileBlock() = default;
  explicit FileBlock(size_t size);  // throws std::bad_alloc
  FileBlock(FileBlock&& other) noexcept { *this = std::move(other); }
  FileBlock& operator=(FileBlock&& other) noexcept;
  ~FileBlock();
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct FileBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  FileId id;
  FileBlock owned;       // the contents
  int error = 0;         // errno of the failure when the file could not be read
  bool changed = false;  // it was read, but it shrank, grew or was rewritten meanwhile

  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
};

// The whole file, from a UTF-8 name. False when it cannot be opened or read (`error` says why),
// or when it changed while it was read (`changed`). Pipes and devices are read to their end.
// `populate` is kept for its callers: every file is read whole now.
bool ReadWholeFile(const std::string& path, FileBytes& file, bool populate = false);

// Why ReadWholeFile failed, as a sentence without its full stop ("No such file or directory",
// "it changed while it was read").
std::string ReadError(const FileBytes& file);

// Nothing is left to fault in once a file is read whole; kept for its callers.
inline void TouchPages(const FileBytes&, unsigned) {}

}  // namespace morvane
