/*
 * Reads a whole file into anonymous memory and accepts it only if it seems unchanged at the end.
 * ReadWholeFile opens the name and ReadOpen picks the way: a regular file is sized first and read
 * in pieces, a folder is refused, and the rest goes through ReadStream. Failures come back through
 * errno or the changed flag, and the data pointer is set only after success.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/file_input.h"
#include "platform/parallel_for.h"

namespace morvane {

FileBlock::FileBlock(size_t size) : size_(size) {
  // mmap refuses a length of zero, so an empty block keeps a null pointer and the destructor skips
  // it.
  if (size == 0) return;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(p);
}

// Swapping hands the old block to `other`, whose destructor unmaps it.
FileBlock& FileBlock::operator=(FileBlock&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

FileBlock::~FileBlock() {
  if (data_) munmap(data_, size_);
}

namespace {

// A piece of a file read by one thread; a file of several pieces is read on several threads.
constexpr size_t kPiece = size_t{1} << 22;

// Reads from `offset` until n bytes are in, or the end or an error comes first; the count read.
ssize_t ReadFull(int fd, uint8_t* p, size_t n, off_t offset) {
  // pread takes its own offset and leaves the descriptor's alone, so several threads can share one
  // descriptor.
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, p + got, n - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Size and modification time, down to the nanosecond, stand in for comparing the bytes.
bool SameContents(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A pipe or a device: read to its end, doubling the buffer.
bool ReadStream(int fd, FileBytes& file) {
  size_t cap = 1 << 16, used = 0;
  FileBlock buf(cap);
  for (;;) {
    if (used == cap) {
      FileBlock bigger(cap * 2);
      std::memcpy(bigger.data(), buf.data(), used);
      buf = std::move(bigger);
      cap *= 2;
    }
    ssize_t r = read(fd, buf.data() + used, cap - used);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    used += static_cast<size_t>(r);
  }
  file.owned = std::move(buf);
  file.size = used;
  return true;
}

bool ReadOpen(int fd, FileBytes& file) {
  struct stat before;
  if (fstat(fd, &before) != 0) return false;
  if (S_ISDIR(before.st_mode)) {
    errno = EISDIR;
    return false;
  }
  file.id = FileId{static_cast<uint64_t>(before.st_dev), static_cast<uint64_t>(before.st_ino)};
  if (!S_ISREG(before.st_mode)) return ReadStream(fd, file);
  // The piece count below rounds up: 5 MiB makes two pieces of 4 and 1 MiB, and an empty file
  // makes none.
  size_t size = static_cast<size_t>(before.st_size);
  FileBlock buf(size);
  // Pieces read on several threads: the copy is quick, taking fresh pages for it is not.
  size_t pieces = (size + kPiece - 1) / kPiece;
  std::atomic<bool> short_read{false};
  std::atomic<int> error{0};
  ParallelFor(pieces, 1, pieces > 1 ? WorkerThreads() : 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      size_t at = i * kPiece, n = std::min(kPiece, size - at);
      ssize_t got = ReadFull(fd, buf.data() + at, n, static_cast<off_t>(at));
      // errno belongs to each thread, so a worker's value is carried out here and put back into
      // the caller's errno below.
      if (got < 0) error = errno;
      if (got >= 0 && static_cast<size_t>(got) != n) short_read = true;
    }
  });
  if (error != 0) {
    errno = error;
    return false;
  }
  // A byte found at offset `size` means the file grew, which the sized read alone would not
  // notice.
  uint8_t extra;
  struct stat after;
  if (short_read || ReadFull(fd, &extra, 1, static_cast<off_t>(size)) != 0 ||
      fstat(fd, &after) != 0 || !SameContents(before, after)) {
    file.changed = true;
    return false;
  }
  file.owned = std::move(buf);
  file.size = size;
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, FileBytes& file, bool) {
  file.error = 0;
  file.changed = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.error = errno;
    return false;
  }
  bool ok = ReadOpen(fd, file);
  // Read before close, which may set errno itself.
  if (!ok && !file.changed) file.error = errno ? errno : EIO;
  close(fd);
  if (!ok) return false;
  file.data = file.owned.data();
  return true;
}

}  // namespace morvane
