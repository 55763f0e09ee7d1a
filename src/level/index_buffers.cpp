// The index-buffer chunk and the SWI chunk, and the SWI table that passes between them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "level/chunk_readers.h"
#include "level/warnings.h"
#include "model/level_format.h"
#include "vertex/child_vertices.h"

namespace morvane {

namespace {

std::vector<uint16_t> RecordsByIndexBlock(const LevelModel& m) {
  std::vector<uint16_t> order(m.obj_count);
  for (uint16_t j = 0; j < m.obj_count; ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
    return m.objects[a].range[0].ib < m.objects[b].range[0].ib;
  });
  return order;
}

// A record that gets no indices from its block is left out of both conversions.
void DropIndices(ObjRecord& rec) {
  rec.inds.reset();
  rec.packed_inds.reset();
}

// Gives one record its copy of its range of iBlock[b], which holds `indexes` in `data`: the
// bytes as they lie in the level.
void HandOutIndices(ChunkContext& c, uint16_t j, uint32_t b, Cursor data, uint32_t indexes) {
  ObjRecord& rec = c.m.objects[j];
  const ObjRange& r = rec.range[0];
  if (uint64_t{r.i_off} + r.i_cnt > indexes) {
    c.trace.Warn("!!! obj[%u]: indexes %u..%llu run past iBlock[%u] of %u, no copy\n", j, r.i_off,
                 static_cast<unsigned long long>(uint64_t{r.i_off} + r.i_cnt), b, indexes);
    DropIndices(rec);
    return;
  }
  // The limit counts what a copy of its own would take, although the copy stays in the level
  // until a window moves it: the same records get indices whatever the copies cost.
  uint64_t bytes = uint64_t{r.i_cnt} * 2;
  if (bytes > kMaxCopiedBytes - c.state.copied_bytes) {
    c.trace.Warn("!!! obj[%u]: copies of vertices and indexes pass 4 GiB, no copy\n", j);
    DropIndices(rec);
    return;
  }
  c.state.copied_bytes += bytes;
  Cursor range = data.window(size_t{r.i_off} * 2, size_t{r.i_cnt} * 2);
  rec.packed_inds = IndexSource{range.rest(), r.i_cnt};
  rec.inds.reset();
}

}  // namespace

void ReadIndexBuffers(ChunkContext& c, uint32_t, Cursor& file) {
  LevelModel& m = c.m;
  uint32_t numiblocks = file.u32();
  c.trace.Line("  numiblocks = %d\n", static_cast<int32_t>(numiblocks));
  uint32_t faces = 0;
  uint32_t total = 0;
  std::vector<uint16_t> order;
  // The blocks' indices go to the records that the visuals made.
  if (c.opt.convert && c.state.WasRead(kChunkVisuals)) order = RecordsByIndexBlock(m);
  size_t next = 0;
  for (uint32_t b = 0; b < numiblocks; ++b) {
    if (!file.has(4)) {
      c.trace.Warn("!!! index buffers end after %u of %u blocks\n", b, numiblocks);
      break;
    }
    uint32_t indexes = file.u32();
    c.trace.Line("  iBlock[%d]: '%d faces, %d indexes'\n", static_cast<int32_t>(b),
                 static_cast<int32_t>(indexes / 3), static_cast<int32_t>(indexes));
    faces += indexes / 3;
    total += indexes;
    if (indexes > file.left() / 2) {
      c.trace.Warn("!!! iBlock[%u]: %u indexes do not fit in the %zu bytes left\n", b, indexes,
                   file.left());
      break;
    }
    Cursor data = file.sub(size_t{indexes} * 2);
    if (!c.opt.convert) continue;
    while (next < order.size() && m.objects[order[next]].range[0].ib < b) ++next;
    for (; next < order.size() && m.objects[order[next]].range[0].ib == b; ++next) {
      HandOutIndices(c, order[next], b, data, indexes);
    }
  }
  c.trace.Line("  totals: '%d faces, %d indexes'\n", static_cast<int32_t>(faces),
               static_cast<int32_t>(total));
  if (c.opt.convert && m.level_version <= kLastSwappedVersion) {
    c.trace.Line("    *reversed!\n");
    ApplySwiTable(c);
    c.state.swi.reset();
  }
}

void ReadSwiBuffers(ChunkContext& c, uint32_t, Cursor& file) {
  const LevelModel& m = c.m;
  uint32_t numswiblocks = file.u32();
  c.trace.Line("  numswiblocks = %d\n", static_cast<int32_t>(numswiblocks));
  if (numswiblocks == 0) return;
  // The table grows with the blocks actually read, never from the count alone.
  std::vector<SwiEntry> table;
  for (uint32_t i = 0; i < numswiblocks; ++i) {
    if (!file.has(28)) {
      c.trace.Warn("!!! SWI buffers end after %u of %u blocks\n", i, numswiblocks);
      break;
    }
    file.skip(16);
    uint32_t swicnt = file.u32();
    uint32_t off = file.u32();
    uint16_t faces = file.u16();
    file.u16();
    SwiEntry e{off, static_cast<uint16_t>(3u * faces)};
    table.push_back(e);
    c.trace.Line("    swi[%u] = sz %u / off %u, swicnt = %u\n", i, e.sz, e.off, swicnt);
    // A count of 0 still had its first record read; there is nothing more to skip.
    uint32_t rest = swicnt > 0 ? swicnt - 1 : 0;
    if (rest > file.left() / 8) {
      c.trace.Warn("!!! swi[%u]: %u records do not fit in the %zu bytes left\n", i, swicnt,
                   file.left());
      break;
    }
    file.skip(size_t{rest} * 8);
  }
  if (!c.opt.convert) return;
  c.state.swi = std::move(table);
  // The windows move index copies: held for the index chunk while record 0 has no copy yet.
  bool copies = !m.objects.empty() && (m.objects[0].inds || m.objects[0].packed_inds);
  if (!copies) return;
  ApplySwiTable(c);
  c.state.swi.reset();
}

void ApplySwiTable(ChunkContext& c) {
  LevelModel& m = c.m;
  const std::optional<std::vector<SwiEntry>>& swi = c.state.swi;
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    ObjRecord& rec = m.objects[j];
    if (rec.swi_idx == kNoSwi) continue;
    const char* problem = nullptr;
    if (!swi) {
      problem = "no SWI table is held";
    } else if (rec.swi_idx >= swi->size()) {
      problem = "no such SWI entry";
    } else if (!rec.inds && !rec.packed_inds) {
      problem = "no index copy";
    } else {
      const SwiEntry& e = (*swi)[rec.swi_idx];
      size_t length = rec.inds ? rec.inds->size() : rec.packed_inds->count;
      if (uint64_t{e.off} + e.sz > length) problem = "window runs past the index copy";
    }
    if (problem) {
      c.trace.Warn("!!! obj[%u].swi[%u]: %s, indexes kept\n", j, rec.swi_idx, problem);
      continue;
    }
    const SwiEntry& e = (*swi)[rec.swi_idx];
    c.trace.Line("    *obj[%u].type[0x%02X]: sz %u -> %u\n", j, rec.type, rec.range[0].i_cnt, e.sz);
    rec.range[0].i_cnt = e.sz;
    if (!rec.inds) {
      // Moving the window changes the copy: now it needs one of its own.
      std::vector<uint16_t>& copy = rec.inds.emplace(rec.packed_inds->count);
      ReadIndices(*rec.packed_inds, rec.packed_inds->count, copy.data());
      rec.packed_inds.reset();
    }
    // The window moves towards the front, so an overlapping move is safe.
    if (e.sz > 0) std::memmove(rec.inds->data(), rec.inds->data() + e.off, size_t{e.sz} * 2);
  }
}

}  // namespace morvane
