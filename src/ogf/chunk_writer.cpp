/*
 * Appends the pieces of a model file to a byte buffer, with numbers stored low byte first whatever
 * the host's order. A chunk's id and size go out before its payload, so each size is worked out
 * from counts and string lengths and must match what is appended after it. PutModelStart writes
 * the root's parts and opens the children chunk, and the caller then appends the children, for
 * instance with PutChild.
 */
#include "ogf/chunk_writer.h"

#include <bit>
#include <cstring>

namespace morvane {

namespace {

constexpr float kLightmapLift = 0.01f;

void PutBytes(Bytes& out, const void* p, size_t n) {
  // An empty source may be a null pointer, which memcpy must not be given even for zero bytes.
  if (n == 0) return;
  size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, p, n);
}

void PutString(Bytes& out, const std::string& s) {
  // The extra byte is the terminating zero, which PutChild counts for both strings with its + 2.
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

uint32_t LittleEndian(float f) {
  uint32_t b = std::bit_cast<uint32_t>(f);
  if constexpr (std::endian::native != std::endian::little) {
    b = (b >> 24) | ((b >> 8) & 0xFF00u) | ((b << 8) & 0xFF0000u) | (b << 24);
  }
  return b;
}

// Eight floats of each vertex, little-endian, straight into the buffer.
void PutVertices(Bytes& out, const ChildGeometry& g) {
  size_t at = out.size();
  out.resize(at + size_t{g.v_cnt} * kOgfVertexSize);
  uint8_t* p = out.data() + at;
  for (uint32_t k = 0; k < g.v_cnt; ++k) {
    const LevVertex& v = g.verts[k];
    // The lift is added in double and rounded to float once.
    float py = g.lift ? static_cast<float>(double{v.py} + double{kLightmapLift}) : v.py;
    uint32_t w[8] = {LittleEndian(v.px), LittleEndian(py),   LittleEndian(v.pz), LittleEndian(v.nx),
                     LittleEndian(v.ny), LittleEndian(v.nz), LittleEndian(v.u),  LittleEndian(v.v)};
    std::memcpy(p + size_t{k} * kOgfVertexSize, w, kOgfVertexSize);
  }
}

void PutIndices(Bytes& out, const uint16_t* inds, uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    // Here the array already has the file's byte order and can be copied whole.
    PutBytes(out, inds, size_t{count} * kOgfIndexSize);
  } else {
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t b[2] = {static_cast<uint8_t>(inds[k]), static_cast<uint8_t>(inds[k] >> 8)};
      PutBytes(out, b, 2);
    }
  }
}

}  // namespace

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
  PutChunkHeader(out, kOgfDescriptionId, kDescriptionSize);
  PutBytes(out, kSourceName, sizeof kSourceName);
  for (int k = 0; k < 3; ++k) {
    PutBytes(out, kCreatorName, sizeof kCreatorName);
    PutU32(out, 0);  // creation time
  }
  // Only the header is written, so the caller owes exactly children_size bytes after it, each
  // child's own 8-byte header included.
  PutChunkHeader(out, kOgfChildrenId, children_size);
}

void PutChild(Bytes& out, uint32_t id, const VisualHeader& header, const std::string& tex,
              const std::string& shader, const ChildGeometry& g) {
  // The size leaves out the child's own id and size, which is why callers add 8 to ChildSize when
  // they sum up children.
  PutChunkHeader(out, id, static_cast<uint32_t>(ChildSize(tex, shader, g.v_cnt, g.i_cnt)));
  PutVisualHeader(out, header);
  // A texture name of 3 characters and a shader name of 5 take 3 + 5 + 2 = 10 bytes.
  PutChunkHeader(out, kOgfTextureId, static_cast<uint32_t>(tex.size() + shader.size() + 2));
  PutString(out, tex);
  PutString(out, shader);
  PutChunkHeader(out, kOgfVerticesId, kOgfVertexSize * g.v_cnt + kOgfVerticesPrefix);
  PutU32(out, kOgfVertexFormat);
  PutU32(out, g.v_cnt);
  PutVertices(out, g);
  PutChunkHeader(out, kOgfIndicesId, kOgfIndexSize * g.i_cnt + kOgfIndicesPrefix);
  PutU32(out, g.i_cnt);
  PutIndices(out, g.inds, g.i_cnt);
}

}  // namespace morvane
