#include "level/decode_chunk.h"

#include <algorithm>
#include <iterator>

#include "level/chunk_readers.h"
#include "level/warnings.h"
#include "model/level_format.h"

namespace morvane {

namespace {

struct ChunkKind {
  uint32_t type;
  ChunkReader read;
};

constexpr ChunkKind kChunkKinds[] = {
    {kChunkVersion, ReadVersion},
    {kChunkShaders, ReadShaderTable},
    {kChunkVisuals, ReadVisuals},
    {kChunkLights, ReadLights},
    {kChunkCrowns, ReadCrowns},
    {kChunkVertexBuffers, ReadVertexBuffers},
    {kChunkIndexBuffers, ReadIndexBuffers},
    {kChunkSwiBuffers, ReadSwiBuffers},
};

// The type the chunk is read as: a compressed chunk is skipped, and the versions that number
// their buffers the other way round have them swapped. Only chunks after a version chunk see
// its version.
uint32_t ReadAs(ChunkContext& c, uint32_t lev_blk) {
  uint32_t type = lev_blk & 0xFFFF;
  if ((lev_blk >> 16) == kCompressedChunk) {
    WarnAndWait(c.trace, "ERR: compressed block.\n");
    type = kChunkSkipped;
  }
  int32_t version = c.m.level_version;
  if (version >= kFirstSwappedVersion && version <= kLastSwappedVersion) {
    if (type == kChunkVertexBuffers) {
      type = kChunkIndexBuffers;
    } else if (type == kChunkIndexBuffers) {
      type = kChunkVertexBuffers;
    }
  }
  return type;
}

}  // namespace

int DecodeChunk(ChunkContext& c, uint32_t lev_blk, uint32_t len, Cursor& file) {
  c.trace.Line(" DecodeChunk(0x%04X, 0x%08X)\n", lev_blk & 0xFFFF, len);
  uint32_t type = ReadAs(c, lev_blk);
  const ChunkKind* kind = std::find_if(std::begin(kChunkKinds), std::end(kChunkKinds),
                                       [&](const ChunkKind& k) { return k.type == type; });
  int result = 0;
  if (kind != std::end(kChunkKinds)) {
    kind->read(c, len, file);
    c.state.MarkRead(type);
    result = 1;
  } else if (std::find(std::begin(kSkippedChunks), std::end(kSkippedChunks), type) ==
             std::end(kSkippedChunks)) {
    c.trace.Line("unknown lev_blk = %d\n", static_cast<int>(type));
  }
  // Whatever a reader consumed, the caller goes on after the payload.
  file.skip(file.left());
  return result;
}

}  // namespace morvane
