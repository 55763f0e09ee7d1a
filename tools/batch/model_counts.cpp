#include "batch/model_counts.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "batch/paths.h"
#include "ogf/ogf_format.h"

namespace morvane::batch {

namespace {

uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The model's bytes, from memory or read on demand from a file. A child's headers lie together
// at its start, and its index count after its vertices: one window read covers each.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  Bytes(std::ifstream* file, size_t size) : file_(file), size_(size) {}
  size_t size() const { return size_; }
  // n <= 8 bytes at `at`, which the caller has checked lie inside.
  bool Read(size_t at, size_t n, uint8_t* out) {
    const uint8_t* from = data_ ? data_ + at : Window(at, n);
    if (!from) return false;
    for (size_t k = 0; k < n; ++k) out[k] = from[k];
    return true;
  }

 private:
  const uint8_t* Window(size_t at, size_t n) {
    if (at < window_at_ || at - window_at_ + n > window_len_) {
      size_t want = size_ - at < sizeof window_ ? size_ - at : sizeof window_;
      file_->clear();
      file_->seekg(static_cast<std::streamoff>(at));
      file_->read(reinterpret_cast<char*>(window_), static_cast<std::streamsize>(want));
      size_t got = static_cast<size_t>(file_->gcount());
      window_at_ = at;
      window_len_ = got;
      if (got < n) return nullptr;
    }
    return window_ + (at - window_at_);
  }

  const uint8_t* data_ = nullptr;
  std::ifstream* file_ = nullptr;
  size_t size_;
  uint8_t window_[512];
  size_t window_at_ = 0, window_len_ = 0;
};

// The chunks in [begin, end): calls visit(id, payload offset, payload length) for each whole
// chunk; false when a header or payload runs past end or a read fails.
template <typename Visit>
bool Walk(Bytes& b, size_t begin, size_t end, Visit visit) {
  size_t at = begin;
  while (at < end) {
    uint8_t h[kOgfChunkHeaderSize];
    if (end - at < kOgfChunkHeaderSize || !b.Read(at, kOgfChunkHeaderSize, h)) return false;
    uint32_t id = U32(h);
    uint32_t len = U32(h + 4);
    at += kOgfChunkHeaderSize;
    if (len > end - at) return false;
    if (!visit(id, at, size_t{len})) return false;
    at += len;
  }
  return true;
}

ModelCounts Count(Bytes&& b) {
  ModelCounts c;
  c.file_bytes = b.size();
  bool found = false;
  bool whole = Walk(b, 0, b.size(), [&](uint32_t id, size_t at, size_t len) {
    if (id != kOgfChildrenId || found) return true;
    found = true;
    return Walk(b, at, at + len, [&](uint32_t, size_t child, size_t clen) {
      ++c.children;
      return Walk(b, child, child + clen, [&](uint32_t sub, size_t p, size_t plen) {
        uint8_t v[8];
        if (sub == kOgfVerticesId && plen >= kOgfVerticesPrefix) {
          if (!b.Read(p, kOgfVerticesPrefix, v)) return false;
          c.vertices += U32(v + 4);
        } else if (sub == kOgfIndicesId && plen >= kOgfIndicesPrefix) {
          if (!b.Read(p, kOgfIndicesPrefix, v)) return false;
          c.triangles += U32(v) / 3;
        }
        return true;
      });
    });
  });
  c.readable = whole && found;
  return c;
}

}  // namespace

ModelCounts CountModel(const uint8_t* data, size_t size) {
  return Count(Bytes(data, size));
}

ModelCounts CountModelFile(const std::string& path) {
  ModelCounts c;
  std::error_code ec;
  std::filesystem::path p = PathOf(path);
  if (!std::filesystem::is_regular_file(p, ec)) return c;
  uint64_t size = std::filesystem::file_size(p, ec);
  std::ifstream file(p, std::ios::binary);
  if (ec || !file) return c;
  return Count(Bytes(&file, static_cast<size_t>(size)));
}

}  // namespace morvane::batch
