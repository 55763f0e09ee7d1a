#include "level/decode_chunk.h"

#include <algorithm>
#include <iterator>

#include "level/chunk_readers.h"
#include "level/warnings.h"
#include "model/level_format.h"

namespace morvane {

int DecodeChunk(LevelModel& m, uint32_t lev_blk, uint32_t len, Cursor& file) {
  std::fprintf(m.out, " DecodeChunk(0x%04X, 0x%08X)\n", lev_blk & 0xFFFF, len);
  uint32_t type = lev_blk & 0xFFFF;
  if ((lev_blk >> 16) == kCompressedChunk) {
    WarnAndWait(m, "ERR: compressed block.\n");
    type = kChunkSkipped;
  }
  if (m.level_version >= kFirstSwappedVersion && m.level_version <= kLastSwappedVersion) {
    if (type == kChunkVertexBuffers) {
      type = kChunkIndexBuffers;
    } else if (type == kChunkIndexBuffers) {
      type = kChunkVertexBuffers;
    }
  }
  int result = 1;
  switch (type) {
    case kChunkVersion:
      ReadVersion(m, len, file);
      break;
    case kChunkShaders:
      ReadShaderTable(m, len, file);
      break;
    case kChunkVisuals:
      ReadVisuals(m, len, file);
      break;
    case kChunkLights:
      ReadLights(m, len, file);
      break;
    case kChunkCrowns:
      ReadCrowns(m, len, file);
      break;
    case kChunkVertexBuffers:
      ReadVertexBuffers(m, file);
      break;
    case kChunkIndexBuffers:
      ReadIndexBuffers(m, file);
      break;
    case kChunkSwiBuffers:
      ReadSwiBuffers(m, file);
      break;
    default:
      if (std::find(std::begin(kSkippedChunks), std::end(kSkippedChunks), type) ==
          std::end(kSkippedChunks)) {
        std::fprintf(m.out, "unknown lev_blk = %d\n", static_cast<int>(type));
      }
      result = 0;
      break;
  }
  // Whatever a reader consumed, the caller goes on after the payload.
  file.skip(file.left());
  return result;
}

}  // namespace morvane
