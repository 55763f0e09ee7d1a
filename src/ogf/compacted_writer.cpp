/*
 * Writes the merged blocks as the children of one model file. A first pass adds up the sizes of
 * the blocks that Fate lets through, because the size of the children chunk goes out ahead of its
 * content. The pipeline then encodes each block into a buffer in one callback and writes or
 * reports it in the other. The first pass and both callbacks each ask Fate, so its answer for a
 * block must not change during the run.
 */
#include "ogf/compacted_writer.h"

#include <algorithm>

#include "model/visual_rules.h"
#include "ogf/chunk_writer.h"
#include "ogf/ogf_writer.h"
#include "platform/output_file.h"
#include "platform/parallel_for.h"
#include "vertex/child_vertices.h"
#include "vertex/vertex_decoder.h"

namespace morvane {

namespace {

enum class BlockFate { kWritten, kPropFake, kNoVertices, kNoIndices };

BlockFate Fate(const LevelModel& m, const MixBlock& blk) {
  if (m.no_lods_fake && IsPropFake(blk.tex)) return BlockFate::kPropFake;
  if (blk.v_cnt == 0) return BlockFate::kNoVertices;
  if (blk.i_cnt == 0) return BlockFate::kNoIndices;
  return BlockFate::kWritten;
}

// A block's child, encoded part by part: each part's vertices decoded a batch at a time into
// the worker's own few, its indices shifted as they are copied.
void EncodeBlock(const MixBlock& blk, uint32_t n, const VisualHeader& header,
                 std::vector<LevVertex>& batch, std::vector<uint16_t>& inds, Bytes& out) {
  constexpr uint32_t kBatch = 4096;
  batch.resize(kBatch);
  PutChildHead(out, n, header, blk.tex, blk.shader, blk.v_cnt, blk.i_cnt);
  for (const BlockPart& part : blk.parts) {
    // A part of 10000 vertices goes out in batches of 4096, 4096 and 1808.
    for (uint32_t done = 0; done < part.v_cnt; done += kBatch) {
      uint32_t count = std::min(kBatch, part.v_cnt - done);
      // A packed part has no vertices of its own: its data() may be null, and no offset may be
      // added to it.
      const LevVertex* from = batch.data();
      if (part.packed_verts) {
        DecodePacked(*part.packed_verts, done, count, batch.data());
      } else {
        from = part.verts.data() + done;
      }
      PutVertexBatch(out, from, count, false);
    }
  }
  PutIndicesHead(out, blk.i_cnt);
  for (const BlockPart& part : blk.parts) {
    const uint16_t* from = part.inds.data();
    if (part.packed_inds) {
      inds.resize(part.i_cnt);
      ReadIndices(*part.packed_inds, part.i_cnt, inds.data());
      from = inds.data();
    }
    // The shift turns the part's own vertex numbers into the block's: with a shift of 100, index 5
    // is written as 105.
    PutIndexBatch(out, from, part.i_cnt, part.shift);
  }
}

}  // namespace

bool WriteCompactedOgf(LevelModel& m, const std::string& dest, const float level_bbox[6],
                       std::vector<uint8_t>* memory, const std::vector<FileId>& inputs) {
  OutputFile f;
  if (!StartOgf(m, f, dest, memory, inputs)) return false;
  uint64_t children = 0;
  for (const MixBlock& blk : m.blocks) {
    if (Fate(m, blk) == BlockFate::kWritten) {
      children += 8 + ChildSize(blk.tex, blk.shader, blk.v_cnt, blk.i_cnt);
    }
  }
  // Checked while the sum is still 64 bits wide, before the cast below could cut it.
  if (children > kOgfMaxChunkSize) {
    std::fprintf(m.out, "ERR: the model for '%s' would exceed 4 GiB.\n", dest.c_str());
    DiscardOutput(f);
    return false;
  }
  Bytes start;
  PutModelStart(start, level_bbox, static_cast<uint32_t>(children));
  WriteBytes(f, start.data(), start.size());
  std::fprintf(m.out, "making %u blocks\n", static_cast<uint32_t>(m.blocks.size()));
  // Every block carries the level's box and no sphere.
  VisualHeader header;
  for (int k = 0; k < 6; ++k) header.bbox[k] = level_bbox[k];
  uint32_t v_total = 0, i_total = 0;
  // Each block is encoded straight from its parts, on every core, and let go once written.
  unsigned threads = WorkerThreads();
  // Each worker has its own scratch vectors, so no two encode through the same memory, and their
  // storage is reused from block to block.
  std::vector<std::vector<LevVertex>> batches(threads);
  std::vector<std::vector<uint16_t>> indices(threads);
  OrderedPipeline<Bytes>(
      m.blocks.size(), threads, PipelineWindow(threads, children, m.blocks.size()),
      [&](size_t n, Bytes& out, unsigned worker) {
        out.clear();
        const MixBlock& blk = m.blocks[n];
        if (Fate(m, blk) != BlockFate::kWritten) return;
        out.reserve(8 + ChildSize(blk.tex, blk.shader, blk.v_cnt, blk.i_cnt));
        // The child's id is the block's place in the whole list, so a dropped block leaves a gap:
        // without block 1 the ids run 0, 2.
        EncodeBlock(blk, static_cast<uint32_t>(n), header, batches[worker], indices[worker], out);
      },
      [&](size_t n, Bytes& out) {
        // After a failed write the remaining blocks are passed over, without output or messages.
        if (f.failed) return;
        const MixBlock& blk = m.blocks[n];
        switch (Fate(m, blk)) {
          case BlockFate::kPropFake:
            return;
          case BlockFate::kNoVertices:
            std::fprintf(m.out, " blk: vCount is zero sized!!!\n");
            return;
          case BlockFate::kNoIndices:
            std::fprintf(m.out, " blk: iCount is zero sized!!!\n");
            return;
          case BlockFate::kWritten:
            break;
        }
        WriteBytes(f, out.data(), out.size());
        v_total += blk.v_cnt;
        i_total += blk.i_cnt;
        std::fputs(".", m.out);
        if (n % 50 == 0) std::fprintf(m.out, "\r%u", static_cast<uint32_t>(n));
      });
  return FinishOgf(m, f, v_total, i_total);
}

}  // namespace morvane
