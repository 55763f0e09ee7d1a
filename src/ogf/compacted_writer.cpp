#include "ogf/compacted_writer.h"

#include "model/visual_rules.h"
#include "ogf/chunk_writer.h"
#include "ogf/ogf_writer.h"
#include "platform/output_file.h"
#include "platform/parallel_for.h"
#include "vertex/child_vertices.h"

namespace morvane {

namespace {

enum class BlockFate { kWritten, kPropFake, kNoVertices, kNoIndices };

BlockFate Fate(const LevelModel& m, const MixBlock& blk) {
  if (m.no_lods_fake && IsPropFake(blk.tex)) return BlockFate::kPropFake;
  if (blk.v_cnt == 0) return BlockFate::kNoVertices;
  if (blk.i_cnt == 0) return BlockFate::kNoIndices;
  return BlockFate::kWritten;
}

// One block's child as bytes, filled and encoded apart from the others.
struct BlockChild {
  Bytes bytes;
  std::vector<LevVertex> verts;
  std::vector<uint16_t> inds;
};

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
  // Each block is filled just before it is written, on every core, and let go once written, so
  // that the merged copies never all exist at once.
  unsigned threads = WorkerThreads();
  OrderedPipeline<BlockChild>(
      m.blocks.size(), threads, 2 * size_t{threads},
      [&](size_t n, BlockChild& out, unsigned) {
        out.bytes.clear();
        const MixBlock& blk = m.blocks[n];
        if (Fate(m, blk) != BlockFate::kWritten) return;
        FillBlock(blk, out.verts, out.inds);
        PutChild(out.bytes, static_cast<uint32_t>(n), header, blk.tex, blk.shader,
                 ChildGeometry{out.verts.data(), blk.v_cnt, out.inds.data(), blk.i_cnt, false});
      },
      [&](size_t n, BlockChild& out) {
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
        WriteBytes(f, out.bytes.data(), out.bytes.size());
        v_total += blk.v_cnt;
        i_total += blk.i_cnt;
        std::fputs(".", m.out);
        if (n % 50 == 0) std::fprintf(m.out, "\r%u", static_cast<uint32_t>(n));
      });
  return FinishOgf(m, f, v_total, i_total);
}

}  // namespace morvane
