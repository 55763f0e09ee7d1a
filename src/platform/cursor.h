#pragma once
// The one way the program looks at file bytes: a bounded little-endian reader over one span.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvane {

class Cursor {
 public:
  Cursor() = default;
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t left() const { return size_ - pos_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  bool exhausted() const { return exhausted_; }
  // True when n more bytes can be read; never overflows.
  bool has(size_t n) const { return n <= left(); }

  uint8_t u8() { return Le<uint8_t>(); }
  uint16_t u16() { return Le<uint16_t>(); }
  uint32_t u32() { return Le<uint32_t>(); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

  // Copies n bytes out; a short read fills the rest with zeros and exhausts the cursor.
  void bytes(void* dst, size_t n) {
    size_t take = n <= left() ? n : left();
    if (take) std::memcpy(dst, data_ + pos_, take);
    if (take < n) {
      std::memset(static_cast<uint8_t*>(dst) + take, 0, n - take);
      exhausted_ = true;
    }
    pos_ += take;
  }
  void skip(size_t n) {
    if (n > left()) {
      exhausted_ = true;
      n = left();
    }
    pos_ += n;
  }
  // A sub-cursor over the next n bytes (fewer if the span ends first), which this one skips.
  Cursor sub(size_t n) {
    size_t take = n <= left() ? n : left();
    Cursor c(data_ + pos_, take);
    skip(n);
    return c;
  }
  // Where the unread bytes are, so that a later Cursor can be made over them again.
  const uint8_t* rest() const { return data_ + pos_; }

  // A cursor over n bytes starting off bytes ahead, without moving this one; empty unless all fit.
  Cursor window(size_t off, size_t n) const {
    if (off > left() || n > left() - off) return Cursor();
    return Cursor(data_ + pos_ + off, n);
  }

 private:
  template <typename T>
  T Le() {
    if (sizeof(T) > left()) {
      pos_ = size_;
      exhausted_ = true;
      return 0;
    }
    T v;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, data_ + pos_, sizeof v);
    } else {
      v = 0;
      for (size_t i = 0; i < sizeof v; ++i) v |= static_cast<T>(T(data_[pos_ + i]) << (8 * i));
    }
    pos_ += sizeof v;
    return v;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool exhausted_ = false;
};

}  // namespace morvane
