#include "ogf/compacted_writer.h"

#include "convert/compaction.h"
#include "ogf/chunk_writer.h"
#include "ogf/ogf_writer.h"
#include "platform/output_file.h"

namespace morvane {

namespace {

enum class BlockFate { kWritten, kPropFake, kNoVertices, kNoIndices };

BlockFate Fate(const LevelModel& m, const MixBlock& blk) {
  if (m.no_lods_fake && blk.tex.find("prop_fake") != std::string::npos) return BlockFate::kPropFake;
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
  std::fprintf(m.out, "making %u blocks\n", m.block_count);
  // Every block carries the level's box and no sphere.
  VisualHeader header;
  for (int k = 0; k < 6; ++k) header.bbox[k] = level_bbox[k];
  uint32_t v_total = 0, i_total = 0;
  // Blocks that still hold their records' parts are filled one at a time into the same memory.
  std::vector<LevVertex> fill_verts;
  std::vector<uint16_t> fill_inds;
  for (uint32_t n = 0; n < m.block_count && !f.failed; ++n) {
    const MixBlock& blk = m.blocks[n];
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
    const LevVertex* verts = blk.verts.data();
    const uint16_t* inds = blk.inds.data();
    if (!blk.parts.empty()) {
      if (fill_verts.size() < blk.v_cnt) fill_verts.resize(blk.v_cnt);
      if (fill_inds.size() < blk.i_cnt) fill_inds.resize(blk.i_cnt);
      FillBlock(blk, fill_verts.data(), fill_inds.data());
      verts = fill_verts.data();
      inds = fill_inds.data();
    }
    PutChild(f, n, header, blk.tex, blk.shader,
             ChildGeometry{verts, nullptr, blk.v_cnt, inds, blk.i_cnt, false});
    v_total += blk.v_cnt;
    i_total += blk.i_cnt;
    std::fputs(".", m.out);
    if (n % 50 == 0) std::fprintf(m.out, "\r%u", n);
  }
  return FinishOgf(m, f, v_total, i_total);
}

}  // namespace morvane
