#pragma once
// The readers that DecodeChunk dispatches to, all of one shape; each reads only through its
// payload's cursor, which holds `len` bytes.
#include <cstdint>

#include "level/chunk_context.h"
#include "platform/cursor.h"

namespace morvane {

using ChunkReader = void (*)(ChunkContext& c, uint32_t len, Cursor& file);

void ReadVersion(ChunkContext& c, uint32_t len, Cursor& file);
void ReadShaderTable(ChunkContext& c, uint32_t len, Cursor& file);
void ReadLights(ChunkContext& c, uint32_t len, Cursor& file);
void ReadCrowns(ChunkContext& c, uint32_t len, Cursor& file);
void ReadVisuals(ChunkContext& c, uint32_t len, Cursor& file);
void ReadVertexBuffers(ChunkContext& c, uint32_t len, Cursor& file);
void ReadIndexBuffers(ChunkContext& c, uint32_t len, Cursor& file);
void ReadSwiBuffers(ChunkContext& c, uint32_t len, Cursor& file);

// Cuts the index list of every record that names an SWI entry down to that entry's window.
void ApplySwiTable(ChunkContext& c);

}  // namespace morvane
