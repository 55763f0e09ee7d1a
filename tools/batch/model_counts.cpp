#include "batch/model_counts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ogf/ogf_format.h"

namespace morvane::batch {

namespace {

uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Chunks between begin and end: calls visit(id, payload, length) for each whole chunk; false
// when a header or payload runs past end.
template <typename Visit>
bool Walk(const uint8_t* begin, size_t size, Visit visit) {
  size_t at = 0;
  while (at < size) {
    if (size - at < kOgfChunkHeaderSize) return false;
    uint32_t id = U32(begin + at);
    uint32_t len = U32(begin + at + 4);
    at += kOgfChunkHeaderSize;
    if (len > size - at) return false;
    visit(id, begin + at, size_t{len});
    at += len;
  }
  return true;
}

}  // namespace

ModelCounts CountModel(const uint8_t* data, size_t size) {
  ModelCounts c;
  c.file_bytes = size;
  bool found = false;
  bool whole = Walk(data, size, [&](uint32_t id, const uint8_t* payload, size_t len) {
    if (id != kOgfChildrenId || found) return;
    found = true;
    bool children_whole = Walk(payload, len, [&](uint32_t, const uint8_t* child, size_t clen) {
      ++c.children;
      Walk(child, clen, [&](uint32_t sub, const uint8_t* p, size_t plen) {
        if (sub == kOgfVerticesId && plen >= 8) c.vertices += U32(p + 4);
        if (sub == kOgfIndicesId && plen >= 4) c.triangles += U32(p) / 3;
      });
    });
    found = children_whole;
  });
  c.readable = whole && found;
  return c;
}

ModelCounts CountModelFile(const std::string& path) {
  ModelCounts c;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return c;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return c;
  }
  size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    close(fd);
    return CountModel(nullptr, 0);
  }
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return c;
  c = CountModel(static_cast<const uint8_t*>(map), size);
  munmap(map, size);
  return c;
}

}  // namespace morvane::batch
