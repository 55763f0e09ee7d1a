#include "ogf/compacted_writer.h"

#include "model/visual_rules.h"
#include "ogf/chunk_writer.h"
#include "ogf/ogf_writer.h"
#include "platform/output_file.h"
#include "vertex/block_fill.h"

namespace morvane {

namespace {

enum class BlockFate { kWritten, kPropFake, kNoVertices, kNoIndices };

BlockFate Fate(const LevelModel& m, const MixBlock& blk) {
  if (m.no_lods_fake && IsPropFake(blk.tex)) return BlockFate::kPropFake;
  if (blk.v_cnt == 0) return BlockFate::kNoVertices;
  if (blk.i_cnt == 0) return BlockFate::kNoIndices;
  return BlockFate::kWritten;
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
  if (children > UINT32_MAX) {
    std::fprintf(m.out, "ERR: the model for '%s' would exceed 4 GiB.\n", dest.c_str());
    DiscardOutput(f);
    return false;
  }
  PutModelStart(f, level_bbox, static_cast<uint32_t>(children));
  std::fprintf(m.out, "making %u blocks\n", static_cast<uint32_t>(m.blocks.size()));
  // Every block carries the level's box and no sphere.
  VisualHeader header;
  for (int k = 0; k < 6; ++k) header.bbox[k] = level_bbox[k];
  uint32_t v_total = 0, i_total = 0;
  for (uint32_t n = 0; n < m.blocks.size() && !f.failed; ++n) {
    MixBlock& blk = m.blocks[n];
    switch (Fate(m, blk)) {
      case BlockFate::kPropFake:
        continue;
      case BlockFate::kNoVertices:
        std::fprintf(m.out, " blk: vCount is zero sized!!!\n");
        continue;
      case BlockFate::kNoIndices:
        std::fprintf(m.out, " blk: iCount is zero sized!!!\n");
        continue;
      case BlockFate::kWritten:
        break;
    }
    // Each block is filled just before it is written and let go right after, so that the merged
    // copies never all exist at once.
    if (!blk.parts.empty()) FillBlock(blk);
    PutChild(f, n, header, blk.tex, blk.shader,
             ChildGeometry{blk.verts.data(), nullptr, blk.v_cnt, blk.inds.data(), blk.i_cnt, false});
    blk.verts = {};
    blk.inds = {};
    v_total += blk.v_cnt;
    i_total += blk.i_cnt;
    std::fputs(".", m.out);
    if (n % 50 == 0) std::fprintf(m.out, "\r%u", n);
  }
  return FinishOgf(m, f, v_total, i_total);
}

}  // namespace morvane
