#pragma once
// The two chunked level files and the level.cform header, as the load sequence reads them.
#include "level/chunk_context.h"
#include "platform/cursor.h"

namespace morvane {

// Walks `level` or `level.geom` chunk by chunk; every chunk's reader sees exactly its payload.
// `name` names the file in the warnings about a damaged container.
void ReadChunks(ChunkContext& c, Cursor file, const char* name);

// Prints the level.cform header and gives its bounding box (zeros where the file has none).
void ReadCformHeader(Trace& t, Cursor file, float bbox[6]);

}  // namespace morvane
