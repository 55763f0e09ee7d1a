#pragma once
// The fuzz input: the three level files packed into one byte string.
//
//   offset 0   u8   mode selector: the conversion mode (its low 3 bits) run beside dump mode 8;
//                   bit 3 writes the model to a real file, as every input of odd length does
//   offset 1   u32  length of `level`       (0xFFFFFFFF: the file is absent)
//   offset 5   u32  length of `level.geom`  (0xFFFFFFFF: absent)
//   offset 9   u32  length of `level.cform` (0xFFFFFFFF: absent)
//   offset 13  the bytes of `level`, then `level.geom`, then `level.cform`
//
// Any byte string is a valid input: a length that reaches past the end takes what is left, bytes
// after the last file are ignored, and an input shorter than the 13-byte head is `level` alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/driver.h"

namespace morvane::fuzz {

inline constexpr size_t kHeadSize = 13;
inline constexpr uint32_t kAbsent = 0xFFFFFFFFu;

struct FuzzInput {
  uint8_t selector = 0;
  MemoryLevel files;
  bool to_file = false;  // the model goes to a real file, not into memory
};

// Each file's vector holds exactly its bytes (capacity equal to size), so that a read past its
// end is a read past the heap block.
FuzzInput SplitInput(const uint8_t* data, size_t size);
std::vector<uint8_t> JoinInput(const FuzzInput& in);

}  // namespace morvane::fuzz
