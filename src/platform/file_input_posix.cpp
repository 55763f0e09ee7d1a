#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_input.h"

namespace morvane {

namespace {

constexpr size_t kPiece = size_t{1} << 24;  // one read; a signal may cut it short anyway

// Reads until n bytes are in, or the end or an error comes first; the count read.
ssize_t ReadFull(int fd, uint8_t* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, p + got, std::min(n - got, kPiece));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool SameContents(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A pipe or a device: read to its end, doubling the buffer.
bool ReadStream(int fd, FileBytes& file) {
  size_t cap = 1 << 16, used = 0;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[cap]);
  for (;;) {
    if (used == cap) {
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[cap * 2]);
      std::memcpy(bigger.get(), buf.get(), used);
      buf = std::move(bigger);
      cap *= 2;
    }
    ssize_t r = read(fd, buf.get() + used, cap - used);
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
  size_t size = static_cast<size_t>(before.st_size);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size ? size : 1]);
  ssize_t got = ReadFull(fd, buf.get(), size);
  if (got < 0) return false;
  uint8_t extra;
  struct stat after;
  if (static_cast<size_t>(got) != size || ReadFull(fd, &extra, 1) != 0 || fstat(fd, &after) != 0 ||
      !SameContents(before, after)) {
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
  if (!ok && !file.changed) file.error = errno ? errno : EIO;
  close(fd);
  if (!ok) return false;
  file.data = file.owned.get();
  return true;
}

}  // namespace morvane
