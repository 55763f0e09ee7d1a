#pragma once
// Well-formed UTF-8, for the tools that write names from model and level files into JSON, HTML
// and the terminal, where a byte that starts no sequence must be replaced.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane {

// The length of the well-formed UTF-8 sequence at s[at], or 0 where none starts there (no
// overlong forms, surrogates or code points past U+10FFFF).
inline size_t Utf8SequenceLength(std::string_view s, size_t at) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b = byte(at);
  if (b < 0x80) return 1;
  size_t n = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (s.size() - at < n) return 0;
  if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace morvane
