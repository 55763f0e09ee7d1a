#pragma once
#include <cstdint>

#include "model/level_model.h"
#include "platform/cursor.h"

namespace morvane {

// The single entry of level decoding. `file` spans exactly the chunk's payload.
int DecodeChunk(LevelModel& m, uint32_t lev_blk, uint32_t len, Cursor& file);

}  // namespace morvane
