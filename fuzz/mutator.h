#pragma once
// The structure-aware mutation: one chunk, object, sub-chunk, vertex block, declaration, data
// range or SWI block of one file is changed, dropped or repeated, and every size around it is
// patched, so that the change reaches the reader of that part instead of the chunk loop.
#include <cstddef>
#include <cstdint>
#include <random>

namespace morvane::fuzz {

// Mutates bytes [0, size) in place within max_size; returns the new size.
using ByteMutator = size_t (*)(uint8_t* data, size_t size, size_t max_size);

// Returns 0 when the input offers nothing to mutate structurally; the caller then mutates the
// input as a whole.
size_t MutateStructure(uint8_t* data, size_t size, size_t max_size, std::minstd_rand& rng,
                       ByteMutator mutate);

}  // namespace morvane::fuzz
