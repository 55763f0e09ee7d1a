#pragma once
// Little-endian bytes for test levels: every byte the level kit writes goes through here.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace levelkit {

using Bytes = std::vector<uint8_t>;

// Appends little-endian values: ByteWriter().U32(3).F32(1.5f).Take().
class ByteWriter {
 public:
  ByteWriter& U8(uint8_t v) { return Le(v, 1); }
  ByteWriter& U16(uint16_t v) { return Le(v, 2); }
  ByteWriter& U32(uint32_t v) { return Le(v, 4); }
  ByteWriter& I16(int16_t v) { return Le(static_cast<uint16_t>(v), 2); }
  ByteWriter& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
  ByteWriter& F32(float v) { return Le(std::bit_cast<uint32_t>(v), 4); }
  ByteWriter& Append(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  ByteWriter& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // The characters and a terminating zero byte.
  ByteWriter& CStr(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return U8(0);
  }

  size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  Bytes Take() { return std::move(bytes_); }

 private:
  ByteWriter& Le(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }

  Bytes bytes_;
};

}  // namespace levelkit
