#pragma once
#include "model/level_model.h"

namespace morvane {

// Merges the records that share a shader id into blocks of at most 65535 vertices, then
// releases the shader table's strings and the object table. False, with nothing done, when the
// blocks' vertices would not fit in a model file (4 GiB). With `defer_fill` the blocks keep
// their records' parts instead of being filled, so that a writer can fill each one in turn into
// the same memory (FillBlock) rather than hold all of them at once.
bool CompactByTexture(LevelModel& m, bool defer_fill = false);

// Copies a block's parts into verts and inds (v_cnt and i_cnt entries), indices shifted.
void FillBlock(const MixBlock& blk, LevVertex* verts, uint16_t* inds);

}  // namespace morvane
