#include "platform/file_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cursor.h"
#include "platform/parallel_for.h"

namespace morvane {

FileBytes::~FileBytes() {
  if (map) munmap(map, size);
}

bool ReadWholeFile(const std::string& path, FileBytes& file, bool populate) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  file.id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                   MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
    if (p != MAP_FAILED) {
      madvise(p, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
      close(fd);
      file.map = p;
      file.data = static_cast<const uint8_t*>(p);
      file.size = static_cast<size_t>(st.st_size);
      return true;
    }
  }
  // Pipes, empty files and file systems that cannot map: read it all.
  uint8_t chunk[1 << 16];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    file.owned.insert(file.owned.end(), chunk, chunk + n);
  }
  close(fd);
  file.data = file.owned.data();
  file.size = file.owned.size();
  return true;
}

void TouchPages(const FileBytes& file, unsigned threads) {
  if (!file.map || threads <= 1) return;
  constexpr size_t kPage = 4096;
  constexpr size_t kStretch = 512;  // pages a thread takes at a time: 2 MB, one page table
  size_t pages = (file.size + kPage - 1) / kPage;
  Cursor whole(file.data, file.size);
  std::atomic<uint32_t> sink{0};
  ParallelFor(pages, kStretch, threads, [&](size_t begin, size_t end) {
    uint32_t sum = 0;
    for (size_t p = begin; p < end; ++p) sum += whole.window(p * kPage, 1).u8();
    sink += sum;
  });
}

}  // namespace morvane
