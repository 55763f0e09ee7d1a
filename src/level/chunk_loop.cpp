/*
 * Splits a level file into chunks, each an 8-byte header of id and size followed by its payload,
 * and passes each payload to DecodeChunk in a cursor of its own. What one chunk leaves for later
 * ones travels in the ChunkContext. The level.cform header is read apart from this and fills only
 * the caller's box.
 */
#include "level/chunk_loop.h"

#include "level/decode_chunk.h"

namespace morvane {

void ReadChunks(ChunkContext& c, Cursor file, const char* name) {
  while (file.left() > 0) {
    size_t at = file.pos();
    if (!file.has(8)) {
      c.trace.Warn("!!! %s: %zu bytes at offset %zu are too few for a chunk header\n", name,
                   file.left(), at);
      return;
    }
    uint32_t id = file.u32();
    uint32_t size = file.u32();
    c.trace.Line("Type 0x%04X, compress 0x%04X, size %d\n", id & 0xFFFF, id >> 16,
                 static_cast<int32_t>(size));
    // With 40 bytes left, a claimed size of 100 is decoded as 40, and the walk then ends.
    bool cut = size > file.left();
    uint32_t len = size;
    if (cut) {
      c.trace.Warn("!!! %s: chunk at offset %zu claims %u bytes, only %zu are left\n", name, at,
                   size, file.left());
      len = static_cast<uint32_t>(file.left());
    }
    Cursor payload = file.sub(len);
    DecodeChunk(c, id, len, payload);
    if (cut) return;
  }
}

void ReadCformHeader(Trace& t, Cursor file, float bbox[6]) {
  for (int k = 0; k < 6; ++k) bbox[k] = 0;
  if (!file.has(36)) {
    t.Warn("!!! level.cform: %zu bytes are too few for its 36-byte header\n", file.size());
    return;
  }
  uint32_t version = file.u32();
  int32_t verts = file.i32();
  int32_t faces = file.i32();
  for (int k = 0; k < 6; ++k) bbox[k] = file.f32();
  t.Line(" version 0x%08X, verts %d faces %d,\n bb(%f,%f,%f)-(%f,%f,%f)\n", version, verts, faces,
         bbox[0], bbox[1], bbox[2], bbox[3], bbox[4], bbox[5]);
}

}  // namespace morvane
