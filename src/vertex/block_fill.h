#pragma once
#include "model/level_model.h"

namespace morvane {

// Fills a merged block's verts and inds (v_cnt and i_cnt entries) from its records' parts, each
// part's indices shifted to address the block's vertices, and lets go of the parts.
void FillBlock(MixBlock& blk);

}  // namespace morvane
