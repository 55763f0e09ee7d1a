#pragma once
// What compaction makes of the object table and the compacted writer writes: merged blocks,
// each holding its records' parts, from which its child is encoded as it is written, so that the
// merged copies never exist at all.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/level_model.h"

namespace morvane {

// One record's share of a merged block, kept until the block is filled.
struct BlockPart {
  std::optional<VertexSource> packed_verts;
  std::vector<LevVertex> verts;  // when not packed
  std::vector<uint16_t> inds;
  std::optional<IndexSource> packed_inds;  // used when set, instead of inds
  uint32_t v_cnt = 0;
  uint32_t i_cnt = 0;
  uint16_t shift = 0;  // added to each index
};

struct MixBlock {
  uint32_t i_cnt = 0;
  uint32_t v_cnt = 0;
  std::string tex;
  std::string shader;
  uint16_t sh_id = 0;
  std::vector<BlockPart> parts;
};

struct CompactedModel {
  std::vector<MixBlock> blocks;
};

}  // namespace morvane
