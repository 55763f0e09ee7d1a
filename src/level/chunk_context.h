#pragma once
// What every chunk reader is given beside its payload, and what the chunk loop carries from chunk
// to chunk and from `level` to `level.geom` for the whole run.
#include <cstdint>
#include <optional>
#include <vector>

#include "model/level_model.h"
#include "model/options.h"
#include "platform/trace.h"

namespace morvane {

struct SwiEntry {
  uint32_t off;
  uint16_t sz;
};

struct LoadState {
  // The SWI table, held until the index chunk when it came first.
  std::optional<std::vector<SwiEntry>> swi;
  // Vertices of blocks whose elements take no bytes, and copies records made of them.
  uint32_t empty_vertices = 0;
  uint64_t empty_copies = 0;
  // Bytes of the vertex and index copies handed to records.
  uint64_t copied_bytes = 0;
  // The chunk types read so far: a chunk whose contents go to what an earlier kind made asks
  // here whether that kind came.
  uint32_t read_types = 0;

  void MarkRead(uint32_t type) {
    if (type < 32) read_types |= uint32_t{1} << type;
  }
  bool WasRead(uint32_t type) const { return type < 32 && (read_types >> type & 1) != 0; }
};

struct ChunkContext {
  LevelModel& m;
  const Options& opt;
  Trace& trace;
  LoadState& state;
};

}  // namespace morvane
