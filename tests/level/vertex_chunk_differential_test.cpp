// Whole vertex-buffer chunks through the path the conversion takes: the reader hands each record
// its packed range with the working values its block enters with, and the writers decode the
// records on several threads, whole or a batch at a time, from any first vertex. Every vertex
// must be what the reference decoder gives when it runs straight through the chunk, carrying its
// working values from vertex to vertex and from block to block. The declarations are drawn so
// that vertices read values an earlier vertex or block set: the frame after the texture
// coordinate, SHORT2 frames that leave w as it was, declarations that set nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "levelkit/level_builder.h"
#include "model/level_model.h"
#include "support/chunk_reader_test.h"
#include "support/model_records.h"
#include "vertex/child_vertices.h"
#include "vertex/vertex_decoder.h"

namespace morvane::test {
namespace {

using levelkit::Bytes;
using levelkit::Element;
using levelkit::VBlock;
namespace d3d = levelkit::d3d;

using Bits = std::array<uint32_t, 10>;

Bits BitsOf(const LevVertex& v) {
  const float f[10] = {v.px, v.py, v.pz, v.nx, v.ny, v.nz, v.u, v.v, v.lu, v.lv};
  Bits b;
  for (int k = 0; k < 10; ++k) b[k] = std::bit_cast<uint32_t>(f[k]);
  return b;
}

constexpr uint8_t kFrameTypes[] = {d3d::kFloat2, d3d::kFloat3, d3d::kD3dColor, d3d::kShort2,
                                   d3d::kShort4};

Element El(uint8_t type, uint8_t usage, uint8_t index = 0) {
  return Element{0, 0, type, 0, usage, index};
}

uint8_t Pick(std::mt19937& rng, const uint8_t* from, size_t n) {
  return from[rng() % n];
}

// The kinds of declaration whose vertices depend on what came before them.
levelkit::Decl DrawDeclaration(std::mt19937& rng) {
  levelkit::Decl d;
  uint8_t frame[2] = {Pick(rng, kFrameTypes, 5), Pick(rng, kFrameTypes, 5)};
  switch (rng() % 6) {
    case 0:  // the texture coordinate before the block's own frame
      d = {El(d3d::kD3dColor, d3d::kNormal), El(frame[0], d3d::kTangent),
           El(d3d::kShort2, d3d::kTexcoord), El(d3d::kFloat3, d3d::kPosition),
           El(frame[1], d3d::kBinormal),     El(d3d::kD3dColor, d3d::kColor)};
      break;
    case 1:  // SHORT2 frames: w is whatever an earlier element, vertex or block left
      d = {El(d3d::kShort2, d3d::kTangent), El(d3d::kShort2, d3d::kTexcoord),
           El(d3d::kShort2, d3d::kBinormal)};
      if (rng() % 2) d.push_back(El(d3d::kFloat3, d3d::kPosition));
      if (rng() % 2) d.push_back(El(d3d::kShort2, d3d::kTexcoord, 1));
      break;
    case 2:  // sets nothing, or nothing but a colour
      if (rng() % 2) d = {El(d3d::kD3dColor, d3d::kColor)};
      break;
    case 3:  // the frame before the coordinate, as most levels have it
      d = {El(d3d::kFloat3, d3d::kPosition), El(d3d::kD3dColor, d3d::kNormal),
           El(frame[0], d3d::kTangent),      El(frame[1], d3d::kBinormal),
           El(d3d::kShort2, d3d::kTexcoord), El(d3d::kShort2, d3d::kTexcoord, 1)};
      break;
    default: {  // anything the format decodes, in any order
      static const uint8_t kUsages[] = {d3d::kPosition, d3d::kNormal,  d3d::kTexcoord,
                                        d3d::kTexcoord, d3d::kTangent, d3d::kBinormal,
                                        d3d::kColor};
      uint32_t n = 1 + rng() % kMaxElements;
      for (uint32_t i = 0; i < n; ++i) {
        d.push_back(El(Pick(rng, kFrameTypes, 5), Pick(rng, kUsages, std::size(kUsages)),
                       static_cast<uint8_t>(rng() % 2)));
      }
      break;
    }
  }
  std::shuffle(d.begin(), d.end(), rng);
  if (rng() % 3 == 0) std::shuffle(d.begin(), d.end(), rng);
  return d;
}

// Bytes of `count` vertices; floats are mostly plain small numbers, so that sums stay finite.
Bytes DrawVertices(std::mt19937& rng, uint32_t stride, uint32_t count) {
  Bytes bytes(size_t{stride} * count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    if (rng() % 4 != 0) {
      float v = static_cast<float>(static_cast<int>(rng() % 4000) - 2000) / 16;
      std::memcpy(&bytes[at], &v, 4);
    }
  }
  return bytes;
}

struct DrawnBlock {
  VertexDeclaration decl;
  Bytes bytes;
  uint32_t count = 0;
};

VertexDeclaration ToDeclaration(const levelkit::Decl& d) {
  VertexDeclaration decl;
  for (const Element& e : d)
    decl.el[decl.n++] = VertexElement{e.type, e.method, e.usage, e.usage_index};
  AnalyseDeclaration(decl);
  return decl;
}

class VertexChunk : public ChunkReaderTest {
 protected:
  // The records' vertices as the writers decode them: the whole record (normal conversion), and
  // a batch of 4096 at a time (merged blocks), on several threads.
  void WhilePayloadLives() override {
    whole_.assign(m_.obj_count, {});
    batched_.assign(m_.obj_count, {});
    std::vector<std::thread> workers;
    const uint32_t threads = 4;
    for (uint32_t t = 0; t < threads; ++t) {
      workers.emplace_back([this, t, threads] {
        for (uint32_t j = t; j < m_.obj_count; j += threads) {
          const ObjRecord& rec = m_.objects[j];
          if (!rec.packed_verts) continue;
          RecordVertices(rec, whole_[j]);
          const VertexSource& src = *rec.packed_verts;
          batched_[j].resize(src.count);
          for (uint32_t done = 0; done < src.count; done += 4096) {
            uint32_t n = std::min<uint32_t>(4096, src.count - done);
            DecodePacked(src, done, n, batched_[j].data() + done);
          }
        }
      });
    }
    for (std::thread& w : workers) w.join();
  }

  std::vector<std::vector<LevVertex>> whole_, batched_;
};

TEST_F(VertexChunk, EveryRecordDecodesAsTheChunkReadStraightThrough) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Reset();
    Convert();
    std::vector<DrawnBlock> drawn;
    std::vector<VBlock> blocks;
    uint32_t nblocks = 2 + rng() % 4;
    for (uint32_t b = 0; b < nblocks; ++b) {
      levelkit::Decl d = DrawDeclaration(rng);
      DrawnBlock block;
      block.decl = ToDeclaration(d);
      // Now and then a block near the largest a child holds, so records span many batches.
      block.count = rng() % 8 == 0 ? 65000 + rng() % 536 : 1 + rng() % 9000;
      block.bytes = DrawVertices(rng, block.decl.stride, block.count);
      blocks.push_back(VBlock(d).Vertices(block.bytes).Count(block.count));
      drawn.push_back(std::move(block));
    }
    // Records over each block: the whole of it, and ranges that start inside it; a tree now and
    // then, whose vertices are moved as they are decoded.
    struct Range {
      uint32_t vb, v_off, v_cnt;
      bool tree;
    };
    std::vector<Range> ranges;
    for (uint32_t b = 0; b < nblocks; ++b) {
      uint32_t count = drawn[b].count;
      ranges.push_back({b, 0, count, false});
      for (int r = 0; r < 3; ++r) {
        uint32_t v_off = rng() % count;
        ranges.push_back(
            {b, v_off, 1 + static_cast<uint32_t>(rng() % (count - v_off)), rng() % 5 == 0});
      }
    }
    const float xform[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 5, -7, 0.5f, 1};
    for (const Range& r : ranges) {
      ObjRecord& rec = AddRecord(m_);
      rec.type = r.tree ? 7 : 0;
      rec.range[0].vb = r.vb;
      rec.range[0].v_off = r.v_off;
      rec.range[0].v_cnt = r.v_cnt;
      std::copy(xform, xform + 16, rec.xform);
    }
    Decode(9, levelkit::EncodeVertexBuffers(blocks));

    // The reference, straight through the chunk from the working values a run starts with.
    std::vector<std::vector<LevVertex>> reference(nblocks);
    WorkingValues state;
    for (uint32_t b = 0; b < nblocks; ++b) {
      reference[b].resize(drawn[b].count);
      DecodeVertices(drawn[b].decl, Cursor(drawn[b].bytes.data(), drawn[b].bytes.size()),
                     drawn[b].count, state, reference[b].data());
    }
    for (uint32_t j = 0; j < ranges.size(); ++j) {
      const Range& r = ranges[j];
      ASSERT_EQ(whole_[j].size(), r.v_cnt) << "record " << j;
      ASSERT_EQ(batched_[j].size(), r.v_cnt) << "record " << j;
      for (uint32_t k = 0; k < r.v_cnt; ++k) {
        LevVertex want = reference[r.vb][r.v_off + k];
        if (r.tree) TransformVertex(xform, want);
        if (BitsOf(whole_[j][k]) != BitsOf(want) || BitsOf(batched_[j][k]) != BitsOf(want)) {
          ADD_FAILURE() << "record " << j << " (vBlock[" << r.vb << "] from " << r.v_off
                        << "), vertex " << k << " differs from the chunk read straight through";
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvane::test
