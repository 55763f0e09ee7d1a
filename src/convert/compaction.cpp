#include "convert/compaction.h"

#include <algorithm>

#include "convert/texture_binding.h"

namespace morvane {

namespace {

// The records a block can take: both passes must choose exactly the same ones.
bool Takes(const ObjRecord& rec, uint16_t sh_id) {
  return rec.sh_id == sh_id && rec.range[0].v_cnt != 0 && HasGeometry(rec);
}

// Each pass scans the whole table once per shader id; it scans this column of it, the shader id
// of each record a block can take (0 for the others), which stays in cache where the records
// themselves would not.
std::vector<uint16_t> TakenIds(const LevelModel& m) {
  std::vector<uint16_t> ids(m.obj_count);
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    const ObjRecord& rec = m.objects[j];
    ids[j] = Takes(rec, rec.sh_id) ? rec.sh_id : 0;
  }
  return ids;
}

void CreateBlock(const LevelModel& m, CompactedModel& out, uint16_t sh_id, uint32_t max_v,
                 uint32_t max_i) {
  MixBlock& blk = out.blocks.emplace_back();
  blk.sh_id = sh_id;
  blk.tex = *m.texture_table.texture_name[sh_id];
  blk.shader = *m.texture_table.shader_name[sh_id];
  blk.v_cnt = max_v;
  blk.i_cnt = max_i;
}

void SizeBlocks(const LevelModel& m, Trace& t, const std::vector<uint16_t>& taken,
                CompactedModel& out) {
  t.Line(" compacting (full): first pass\n");
  // Ids beyond the table's capacity have no names, so their records never enter a block.
  uint32_t ids = std::min(m.textures, kMaxTextures);
  for (uint32_t id = 1; id < ids; ++id) {
    if (!HasNames(m, id)) continue;
    const std::string& tex = *m.texture_table.texture_name[id];
    uint32_t max_v = 0, max_i = 0;
    for (uint32_t j = 0; j < m.obj_count; ++j) {
      if (taken[j] != id) continue;
      const ObjRecord& rec = m.objects[j];
      uint32_t v = rec.range[0].v_cnt, i = rec.range[0].i_cnt;
      if (max_v + v > kMaxBlockVertices) {
        t.Line("%05i: *texture='%s', max_v=%u, max_i=%u\n", static_cast<int>(id), tex.c_str(),
               max_v, max_i);
        CreateBlock(m, out, static_cast<uint16_t>(id), max_v, max_i);
        max_v = v;
        max_i = i;
      } else {
        max_v += v;
        max_i += i;
      }
    }
    if (max_v != 0) {
      t.Line("%05i: +texture='%s', max_v=%u, max_i=%u\n", static_cast<int>(id), tex.c_str(), max_v,
             max_i);
      CreateBlock(m, out, static_cast<uint16_t>(id), max_v, max_i);
    }
  }
}

void AssignRecords(LevelModel& m, Trace& t, const std::vector<uint16_t>& taken,
                   CompactedModel& out) {
  t.Line(" compacting (full): second pass\n");
  uint32_t mix_num = 0;
  uint32_t block_count = static_cast<uint32_t>(out.blocks.size());
  while (mix_num < block_count) {
    uint32_t max_v = 0, max_i = 0;
    uint16_t sh_id = out.blocks[mix_num].sh_id;
    for (uint32_t j = 0; j < m.obj_count; ++j) {
      if (taken[j] != sh_id) continue;
      ObjRecord& rec = m.objects[j];
      uint32_t v = rec.range[0].v_cnt, i = rec.range[0].i_cnt;
      uint16_t shift = 0;
      if (max_v + v > out.blocks[mix_num].v_cnt) {
        t.Line("*mix_num %u: max_v=%u, max_i=%u\n", mix_num, max_v, max_i);
        ++mix_num;
        max_v = 0;
        max_i = 0;
      } else {
        shift = static_cast<uint16_t>(max_v);
      }
      // Both passes split at the same records, so every copy lands inside its block.
      if (mix_num >= block_count) return;
      MixBlock& blk = out.blocks[mix_num];
      if (uint64_t{max_v} + v > blk.v_cnt || uint64_t{max_i} + i > blk.i_cnt) return;
      // The record's copies move into the block: the object table is released next.
      BlockPart& part = blk.parts.emplace_back();
      if (rec.verts) {
        part.verts = std::move(*rec.verts);
      } else {
        part.packed_verts = rec.packed_verts;
      }
      if (i > 0 && rec.inds) {
        part.inds = std::move(*rec.inds);
      } else if (i > 0) {
        part.packed_inds = rec.packed_inds;
      }
      part.v_cnt = v;
      part.i_cnt = i;
      part.shift = shift;
      max_v += v;
      max_i += i;
    }
    t.Line("+mix_num %u: max_v=%u, max_i=%u\n", mix_num, max_v, max_i);
    ++mix_num;
  }
}

}  // namespace

uint64_t MergedVertexCount(const LevelModel& m) {
  uint64_t vertices = 0;
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    const ObjRecord& rec = m.objects[j];
    if (HasNames(m, rec.sh_id) && Takes(rec, rec.sh_id)) vertices += rec.range[0].v_cnt;
  }
  return vertices;
}

CompactedModel CompactByTexture(LevelModel& m, Trace& t) {
  std::vector<uint16_t> taken = TakenIds(m);
  CompactedModel out;
  SizeBlocks(m, t, taken, out);
  AssignRecords(m, t, taken, out);
  t.Line("parse complete\n");
  return out;
}

}  // namespace morvane
