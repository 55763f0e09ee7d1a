#pragma once
// Bytes in a heap block of exactly their length, so that AddressSanitizer sees any read past
// them: a payload for a reader, or a prefix of a file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cursor.h"

namespace morvane::test {

class ExactBytes {
 public:
  // The first `len` bytes (at most all of them).
  explicit ExactBytes(const std::vector<uint8_t>& bytes, size_t len)
      : size_(len < bytes.size() ? len : bytes.size()), data_(new uint8_t[size_]) {
    if (size_) std::memcpy(data_.get(), bytes.data(), size_);
  }
  explicit ExactBytes(const std::vector<uint8_t>& bytes) : ExactBytes(bytes, bytes.size()) {}

  // Never null, even for no bytes.
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  Cursor cursor() const { return Cursor(data_.get(), size_); }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> data_;
};

}  // namespace morvane::test
