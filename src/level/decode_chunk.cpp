#include "level/decode_chunk.h"

#include "level/chunk_readers.h"
#include "level/warnings.h"

namespace morvane {

int DecodeChunk(LevelModel& m, uint32_t lev_blk, uint32_t len, Cursor& file) {
  std::fprintf(m.out, " DecodeChunk(0x%04X, 0x%08X)\n", lev_blk & 0xFFFF, len);
  uint32_t type = lev_blk & 0xFFFF;
  if ((lev_blk >> 16) == 0x8000) {
    WarnAndWait(m, "ERR: compressed block.\n");
    type = 255;
  }
  // Levels of versions 10 to 12 number their vertex and index buffer chunks the other way round.
  if (m.level_version >= 10 && m.level_version <= 12) {
    if (type == 9) {
      type = 10;
    } else if (type == 10) {
      type = 9;
    }
  }
  int result = 1;
  switch (type) {
    case 1:
      ReadVersion(m, len, file);
      break;
    case 2:
      ReadShaderTable(m, len, file);
      break;
    case 3:
      ReadVisuals(m, len, file);
      break;
    case 6:
      ReadLights(m, len, file);
      break;
    case 7:
      ReadCrowns(m, len, file);
      break;
    case 9:
      ReadVertexBuffers(m, file);
      break;
    case 10:
      ReadIndexBuffers(m, file);
      break;
    case 11:
      ReadSwiBuffers(m, file);
      break;
    case 4:
    case 5:
    case 8:
    case 14:
    case 255:
      result = 0;
      break;
    default:
      std::fprintf(m.out, "unknown lev_blk = %d\n", static_cast<int>(type));
      result = 0;
      break;
  }
  // Whatever a reader consumed, the caller goes on after the payload.
  file.skip(file.left());
  return result;
}

}  // namespace morvane
