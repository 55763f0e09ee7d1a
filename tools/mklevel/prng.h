#pragma once
// Our own generator so that a seed gives the same level on every compiler and library.
#include <cstdint>

namespace morvane::mklevel {

// The splitmix64 finaliser: a good 64-bit mix of a counter.
inline uint64_t Mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Counter-based, so any vertex's random bits can be drawn again without replaying a sequence.
inline uint64_t HashAt(uint64_t stream, uint64_t index) {
  return Mix64(stream ^ Mix64(index));
}

struct Rng {
  uint64_t state = 0;
};

inline uint64_t Next(Rng& rng) {
  rng.state += 0x9E3779B97F4A7C15ull;
  uint64_t x = rng.state;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Uniform in [0, n) for n > 0; the multiply-shift keeps it free of a division's slight bias cost.
inline uint32_t Below(Rng& rng, uint32_t n) {
  return static_cast<uint32_t>(((Next(rng) >> 32) * n) >> 32);
}

// True with the given percentage.
inline bool Chance(Rng& rng, uint32_t percent) {
  return Below(rng, 100) < percent;
}

// Bits to a float in [0, 1) with 24 bits of resolution: exact on every machine.
inline float Unit(uint64_t bits) {
  return static_cast<float>(static_cast<uint32_t>(bits & 0xFFFFFF)) * (1.0f / 16777216.0f);
}

}  // namespace morvane::mklevel
