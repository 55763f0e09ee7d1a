/*
 * Serializes models as nested chunks, each an id and a payload size followed by the payload,
 * appended to a growing byte buffer. Sizes go out before the data they cover and are not patched
 * later, so the callers must supply exactly the counts they announced. PutModelStart opens the
 * file and leaves the children chunk to be filled by the children that follow. A child is its
 * head, its vertices, the indices header and its indices, in that order, whether PutChild emits it
 * whole or a caller feeds the batches itself.
 */
#include "ogf_write/chunk_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace morvane {

namespace {

constexpr float kLightmapLift = 0.01f;

// Growing `out` may move its storage and leaves the new bytes unset, so `p` must not point into
// `out` and all `n` bytes are filled at once. The early return keeps a null `p` with no bytes away
// from memcpy.
void PutBytes(Bytes& out, const void* p, size_t n) {
  if (n == 0) return;
  size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, p, n);
}

// The extra byte is the terminating zero; PutChildHead counts one for each of its two strings.
void PutString(Bytes& out, const std::string& s) {
  PutBytes(out, s.c_str(), s.size() + 1);
}

void PutF32(Bytes& out, float value) {
  PutU32(out, std::bit_cast<uint32_t>(value));
}

void PutVisualHeader(Bytes& out, const VisualHeader& h) {
  PutChunkHeader(out, kOgfHeaderId, kOgfVisualHeaderSize);
  uint8_t head[4] = {h.version, h.type, static_cast<uint8_t>(h.shader),
                     static_cast<uint8_t>(h.shader >> 8)};
  PutBytes(out, head, sizeof head);
  for (float v : h.bbox) PutF32(out, v);
  for (float v : h.bsphere) PutF32(out, v);
}

// Gives a word whose bytes in memory are little-endian, ready for memcpy: 1.0f is 0x3F800000 and
// lands as 00 00 80 3F on either kind of host.
uint32_t LittleEndian(float f) {
  uint32_t b = std::bit_cast<uint32_t>(f);
  if constexpr (std::endian::native != std::endian::little) {
    b = (b >> 24) | ((b >> 8) & 0xFF00u) | ((b << 8) & 0xFF0000u) | (b << 24);
  }
  return b;
}

}  // namespace

// Eight floats of each vertex, little-endian, straight into the buffer.
void PutVertexBatch(Bytes& out, const LevVertex* verts, uint32_t n, bool lift) {
  size_t at = out.size();
  // Widened before multiplying, so that a large batch cannot wrap in 32 bits.
  out.resize(at + size_t{n} * kOgfVertexSize);
  uint8_t* p = out.data() + at;
  for (uint32_t k = 0; k < n; ++k) {
    const LevVertex& v = verts[k];
    float py = lift ? static_cast<float>(double{v.py} + double{kLightmapLift}) : v.py;
    uint32_t w[8] = {LittleEndian(v.px), LittleEndian(py),   LittleEndian(v.pz), LittleEndian(v.nx),
                     LittleEndian(v.ny), LittleEndian(v.nz), LittleEndian(v.u),  LittleEndian(v.v)};
    std::memcpy(p + size_t{k} * kOgfVertexSize, w, kOgfVertexSize);
  }
}

void PutIndicesHead(Bytes& out, uint32_t i_cnt) {
  PutChunkHeader(out, kOgfIndicesId, kOgfIndexSize * i_cnt + kOgfIndicesPrefix);
  PutU32(out, i_cnt);
}

uint16_t PutIndexBatch(Bytes& out, const uint16_t* inds, uint32_t n, uint16_t shift) {
  size_t at = out.size();
  out.resize(at + size_t{n} * kOgfIndexSize);
  uint8_t* p = out.data() + at;
  uint16_t largest = 0;
  for (uint32_t k = 0; k < n; ++k) {
    // The sum is cut to 16 bits before it is compared: 65530 with a shift of 10 is written, and
    // counted towards `largest`, as 4.
    uint16_t x = static_cast<uint16_t>(inds[k] + shift);
    largest = std::max(largest, x);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p + 2 * size_t{k}, &x, 2);  // whole 16-bit stores, which vectorize
    } else {
      p[2 * size_t{k}] = static_cast<uint8_t>(x);
      p[2 * size_t{k} + 1] = static_cast<uint8_t>(x >> 8);
    }
  }
  return largest;
}

uint64_t ChildSize(const std::string& tex, const std::string& shader, uint32_t v, uint32_t i) {
  return OgfChildSize(tex.size(), shader.size(), v, i);
}

void PutU32(Bytes& out, uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  PutBytes(out, b, 4);
}

void PutChunkHeader(Bytes& out, uint32_t id, uint32_t size) {
  PutU32(out, id);
  PutU32(out, size);
}

void PutModelStart(Bytes& out, const float level_bbox[6], uint32_t children_size) {
  VisualHeader root;
  root.type = 1;
  for (int k = 0; k < 6; ++k) root.bbox[k] = level_bbox[k];
  PutVisualHeader(out, root);
  // Both names are stored with their terminating zero: 29 + 3 * (23 + 4) = 110 bytes.
  PutChunkHeader(out, kOgfDescriptionId, kDescriptionSize);
  PutBytes(out, kSourceName, sizeof kSourceName);
  for (int k = 0; k < 3; ++k) {
    PutBytes(out, kCreatorName, sizeof kCreatorName);
    PutU32(out, 0);  // creation time
  }
  PutChunkHeader(out, kOgfChildrenId, children_size);
}

void PutChildHead(Bytes& out, uint32_t id, const VisualHeader& header, const std::string& tex,
                  const std::string& shader, uint32_t v_cnt, uint32_t i_cnt) {
  // The narrowing holds because the writers refuse a model whose children together exceed
  // kOgfMaxChunkSize before they encode any.
  PutChunkHeader(out, id, static_cast<uint32_t>(ChildSize(tex, shader, v_cnt, i_cnt)));
  PutVisualHeader(out, header);
  PutChunkHeader(out, kOgfTextureId, static_cast<uint32_t>(tex.size() + shader.size() + 2));
  PutString(out, tex);
  PutString(out, shader);
  PutChunkHeader(out, kOgfVerticesId, kOgfVertexSize * v_cnt + kOgfVerticesPrefix);
  PutU32(out, kOgfVertexFormat);
  PutU32(out, v_cnt);
}

bool PutChild(Bytes& out, uint32_t id, const VisualHeader& header, const std::string& tex,
              const std::string& shader, const ChildGeometry& g) {
  PutChildHead(out, id, header, tex, shader, g.v_cnt, g.i_cnt);
  PutVertexBatch(out, g.verts, g.v_cnt, g.lift);
  PutIndicesHead(out, g.i_cnt);
  uint16_t largest = PutIndexBatch(out, g.inds, g.i_cnt, 0);
  // With 3 vertices, index 2 passes and 3 is reported, though the child is written either way. An
  // empty index list also gives a `largest` of 0, hence the check on the count.
  return g.i_cnt > 0 && largest >= g.v_cnt;
}

}  // namespace morvane
