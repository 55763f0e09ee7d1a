#pragma once
#include <cstdint>

#include "level/chunk_context.h"
#include "platform/cursor.h"

namespace morvane {

// The single entry of level decoding. `file` spans exactly the chunk's payload.
int DecodeChunk(ChunkContext& c, uint32_t lev_blk, uint32_t len, Cursor& file);

}  // namespace morvane
