#include "ogf/chunk_writer.h"

#include <bit>
#include <cstring>

#include "vertex/vertex_decoder.h"

namespace morvane {

namespace {

constexpr float kLightmapLift = 0.01f;

void PutBytes(OutputFile& f, const void* p, size_t n) { WriteBytes(f, p, n); }

void PutString(OutputFile& f, const std::string& s) { PutBytes(f, s.c_str(), s.size() + 1); }

void PutF32(OutputFile& f, float value) { PutU32(f, std::bit_cast<uint32_t>(value)); }

void PutVisualHeader(OutputFile& f, const VisualHeader& h) {
  PutChunkHeader(f, kOgfHeaderId, kOgfVisualHeaderSize);
  uint8_t head[4] = {h.version, h.type, static_cast<uint8_t>(h.shader),
                     static_cast<uint8_t>(h.shader >> 8)};
  PutBytes(f, head, sizeof head);
  for (float v : h.bbox) PutF32(f, v);
  for (float v : h.bsphere) PutF32(f, v);
}

void PutVertices(OutputFile& f, const ChildGeometry& g) {
  // Converted in batches: eight floats of each vertex, little-endian, in one large write.
  constexpr uint32_t kBatch = 4096;
  uint8_t buf[kBatch * kOgfVertexSize];
  LevVertex unpacked[kBatch];
  for (uint32_t done = 0; done < g.v_cnt;) {
    uint32_t n = g.v_cnt - done < kBatch ? g.v_cnt - done : kBatch;
    const LevVertex* src = g.verts ? g.verts + done : unpacked;
    if (!g.verts) DecodePacked(*g.packed, done, n, unpacked);
    for (uint32_t k = 0; k < n; ++k) {
      LevVertex v = src[k];
      if (g.lift) v.py = static_cast<float>(double{v.py} + double{kLightmapLift});
      float out[8] = {v.px, v.py, v.pz, v.nx, v.ny, v.nz, v.u, v.v};
      if constexpr (std::endian::native != std::endian::little) {
        for (float& x : out) {
          uint32_t b = std::bit_cast<uint32_t>(x);
          x = std::bit_cast<float>((b >> 24) | ((b >> 8) & 0xFF00u) | ((b << 8) & 0xFF0000u) | (b << 24));
        }
      }
      std::memcpy(buf + kOgfVertexSize * k, out, kOgfVertexSize);
    }
    PutBytes(f, buf, size_t{n} * kOgfVertexSize);
    done += n;
  }
}

void PutIndices(OutputFile& f, const uint16_t* inds, uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    PutBytes(f, inds, size_t{count} * kOgfIndexSize);
  } else {
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t b[2] = {static_cast<uint8_t>(inds[k]), static_cast<uint8_t>(inds[k] >> 8)};
      PutBytes(f, b, 2);
    }
  }
}

}  // namespace

uint64_t ChildSize(const std::string& tex, const std::string& shader, uint32_t v, uint32_t i) {
  return OgfChildSize(tex.size(), shader.size(), v, i);
}

void PutU32(OutputFile& f, uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  PutBytes(f, b, 4);
}

void PutChunkHeader(OutputFile& f, uint32_t id, uint32_t size) {
  PutU32(f, id);
  PutU32(f, size);
}

void PutModelStart(OutputFile& f, const float level_bbox[6], uint32_t children_size) {
  VisualHeader root;
  root.type = 1;
  for (int k = 0; k < 6; ++k) root.bbox[k] = level_bbox[k];
  PutVisualHeader(f, root);
  PutChunkHeader(f, kOgfDescriptionId, kDescriptionSize);
  PutBytes(f, kSourceName, sizeof kSourceName);
  for (int k = 0; k < 3; ++k) {
    PutBytes(f, kCreatorName, sizeof kCreatorName);
    PutU32(f, 0);  // creation time
  }
  PutChunkHeader(f, kOgfChildrenId, children_size);
}

void PutChild(OutputFile& f, uint32_t id, const VisualHeader& header, const std::string& tex,
              const std::string& shader, const ChildGeometry& g) {
  PutChunkHeader(f, id, static_cast<uint32_t>(ChildSize(tex, shader, g.v_cnt, g.i_cnt)));
  PutVisualHeader(f, header);
  PutChunkHeader(f, kOgfTextureId, static_cast<uint32_t>(tex.size() + shader.size() + 2));
  PutString(f, tex);
  PutString(f, shader);
  PutChunkHeader(f, kOgfVerticesId, kOgfVertexSize * g.v_cnt + kOgfVerticesPrefix);
  PutU32(f, kOgfVertexFormat);
  PutU32(f, g.v_cnt);
  PutVertices(f, g);
  PutChunkHeader(f, kOgfIndicesId, kOgfIndexSize * g.i_cnt + kOgfIndicesPrefix);
  PutU32(f, g.i_cnt);
  PutIndices(f, g.inds, g.i_cnt);
}

}  // namespace morvane
