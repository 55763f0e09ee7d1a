/*
 * Converts between the fuzzer's flat byte string and a FuzzInput, in both directions. SplitInput
 * reads three lengths from the head and hands out the remaining bytes in that order, and JoinInput
 * writes the same order back. `to_file` is not stored as such: a later split derives it again from
 * the joined length and the selector.
 */
#include "container.h"

namespace morvane::fuzz {

namespace {

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

}  // namespace

FuzzInput SplitInput(const uint8_t* data, size_t size) {
  FuzzInput in;
  // Half the corpus, whatever its selectors, exercises the real output path.
  in.to_file = size % 2 == 1 || (size > 0 && (data[0] & 8) != 0);
  if (size < kHeadSize) {
    in.files.level.emplace(data, data + size);
    return in;
  }
  in.selector = data[0];
  size_t at = kHeadSize;
  std::optional<std::vector<uint8_t>>* files[3] = {&in.files.level, &in.files.geom,
                                                   &in.files.cform};
  for (int k = 0; k < 3; ++k) {
    uint32_t len = GetU32(data + 1 + 4 * k);
    if (len == kAbsent) continue;
    // The length is compared with the bytes left, so it can never reach past them. With 20 bytes
    // and a first length of 100, `level` takes 7, and a later file not marked absent is present
    // but empty.
    size_t take = len <= size - at ? len : size - at;
    // Built from an iterator range: capacity is exactly the length.
    files[k]->emplace(data + at, data + at + take);
    at += take;
  }
  return in;
}

std::vector<uint8_t> JoinInput(const FuzzInput& in) {
  std::vector<uint8_t> out;
  out.push_back(in.selector);
  const std::optional<std::vector<uint8_t>>* files[3] = {&in.files.level, &in.files.geom,
                                                         &in.files.cform};
  for (const auto* f : files) PutU32(out, *f ? static_cast<uint32_t>((*f)->size()) : kAbsent);
  for (const auto* f : files) {
    if (*f) out.insert(out.end(), (*f)->begin(), (*f)->end());
  }
  return out;
}

}  // namespace morvane::fuzz
