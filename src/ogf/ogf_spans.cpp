/*
 * Decodes little-endian vertices and indices from byte cursors, by block copy where the host's
 * layout matches and value by value elsewhere. The Take functions advance the caller's cursor and
 * stop at whole items, while the scans take their cursor by value and drain that copy in batches.
 * A scan gives only a summary, so finding which item is at fault takes another pass over the span.
 */
#include "ogf/ogf_spans.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace morvane {

namespace {

constexpr size_t kBatch = 512;

// Up to n little-endian words from the span.
void TakeWords(Cursor& span, uint32_t* out, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    span.bytes(out, n * 4);
  } else {
    for (size_t k = 0; k < n; ++k) out[k] = span.u32();
  }
}

}  // namespace

size_t TakeVertices(Cursor& span, OgfVertex* out, size_t max) {
  size_t n = std::min(max, span.left() / kOgfVertexSize);
  // The block copy also needs OgfVertex to be exactly 32 bytes, so padding in the struct selects
  // the float-by-float branch.
  if constexpr (std::endian::native == std::endian::little && sizeof(OgfVertex) == kOgfVertexSize) {
    span.bytes(out, n * kOgfVertexSize);
  } else {
    for (size_t k = 0; k < n; ++k) {
      for (float& x : out[k].pos) x = span.f32();
      for (float& x : out[k].normal) x = span.f32();
      for (float& x : out[k].uv) x = span.f32();
    }
  }
  return n;
}

size_t TakeIndices(Cursor& span, uint16_t* out, size_t max) {
  size_t n = std::min(max, span.left() / kOgfIndexSize);
  if constexpr (std::endian::native == std::endian::little) {
    span.bytes(out, n * kOgfIndexSize);
  } else {
    for (size_t k = 0; k < n; ++k) out[k] = span.u16();
  }
  return n;
}

OgfVertex VertexAt(const Cursor& span, size_t k) {
  OgfVertex x{};
  // Testing k first also keeps k * kOgfVertexSize from overflowing.
  if (k < span.left() / kOgfVertexSize) {
    Cursor one = span.window(k * kOgfVertexSize, kOgfVertexSize);
    TakeVertices(one, &x, 1);
  }
  return x;
}

// Written as flat loops over words, which the compiler turns into vector code.
VertexFacts ScanVertices(Cursor span) {
  constexpr uint32_t kExponent = 0x7f800000u;
  constexpr size_t kWords = kOgfVertexSize / 4;
  VertexFacts facts;
  for (int k = 0; k < 3; ++k) {
    facts.lo[k] = std::numeric_limits<float>::infinity();
    facts.hi[k] = -std::numeric_limits<float>::infinity();
  }
  uint32_t words[kBatch * kWords];
  uint32_t bad = 0;
  while (span.left() >= kOgfVertexSize) {
    size_t n = std::min(kBatch, span.left() / kOgfVertexSize);
    TakeWords(span, words, n * kWords);
    // An exponent of all ones means infinity or NaN: 0x7f800000 (infinity) sets bad, 0x3f800000
    // (1.0) does not.
    for (size_t i = 0; i < n * kWords; ++i) bad |= (words[i] & kExponent) == kExponent;
    for (size_t v = 0; v < n; ++v) {
      for (int k = 0; k < 3; ++k) {
        float x = std::bit_cast<float>(words[v * kWords + k]);
        // A NaN fails both comparisons and leaves the box alone, but an infinity widens it, so the
        // box counts only when finite is true.
        facts.lo[k] = x < facts.lo[k] ? x : facts.lo[k];
        facts.hi[k] = x > facts.hi[k] ? x : facts.hi[k];
      }
    }
  }
  facts.finite = bad == 0;
  return facts;
}

IndexFacts ScanIndices(Cursor span) {
  IndexFacts facts;
  uint16_t batch[4 * kBatch];
  for (size_t n; (n = TakeIndices(span, batch, 4 * kBatch)) > 0;) {
    for (size_t k = 0; k < n; ++k) facts.max = batch[k] > facts.max ? batch[k] : facts.max;
  }
  return facts;
}

}  // namespace morvane
