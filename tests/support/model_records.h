#pragma once
// Records made by hand for the conversion tests. The table is reserved at its full size first,
// as the program's own table never is, so that a test may keep references to the records it
// made while it adds more.
#include <algorithm>
#include <vector>

#include "model/compacted_model.h"
#include "model/level_model.h"
#include "vertex/child_vertices.h"
#include "vertex/vertex_decoder.h"

namespace morvane::test {

inline void ReserveObjectTable(LevelModel& m) {
  m.objects.reserve(kMaxObjects);
}

// Appends a record and counts it, as the visuals reader does for a kept visual.
inline ObjRecord& AddRecord(LevelModel& m) {
  ReserveObjectTable(m);
  m.objects.resize(m.obj_count + size_t{1});
  return m.objects[m.obj_count++];
}

// Decodes a record's packed copy into a copy of its own, as the conversion sees its vertices
// (tree transform included), so that a test can look at them after the level's bytes are gone.
inline void UnpackVertices(ObjRecord& rec) {
  if (!rec.packed_verts) return;
  std::vector<LevVertex> v(rec.packed_verts->count);
  DecodePacked(*rec.packed_verts, 0, rec.packed_verts->count, v.data());
  rec.verts = std::move(v);
  rec.packed_verts.reset();
}

// The same for a record's indices.
inline void UnpackIndices(ObjRecord& rec) {
  if (!rec.packed_inds) return;
  std::vector<uint16_t> inds(rec.packed_inds->count);
  ReadIndices(*rec.packed_inds, rec.packed_inds->count, inds.data());
  rec.inds = std::move(inds);
  rec.packed_inds.reset();
}

// A merged block's vertices and indices (v_cnt and i_cnt of them) as its child holds them: its
// records' parts one after the other, each part's indices shifted to address the block's
// vertices.
inline void FillBlock(const MixBlock& blk, std::vector<LevVertex>& verts,
                      std::vector<uint16_t>& inds) {
  verts.resize(blk.v_cnt);
  inds.resize(blk.i_cnt);
  uint32_t max_v = 0, max_i = 0;
  for (const BlockPart& part : blk.parts) {
    if (part.packed_verts) {
      DecodePacked(*part.packed_verts, 0, part.v_cnt, verts.data() + max_v);
    } else {
      std::copy(part.verts.begin(), part.verts.begin() + part.v_cnt, verts.begin() + max_v);
    }
    uint16_t* to = inds.data() + max_i;
    if (part.packed_inds) {
      ReadIndices(*part.packed_inds, part.i_cnt, to);
    } else {
      std::copy(part.inds.begin(), part.inds.begin() + part.i_cnt, to);
    }
    for (uint32_t k = 0; k < part.i_cnt; ++k) to[k] = static_cast<uint16_t>(to[k] + part.shift);
    max_v += part.v_cnt;
    max_i += part.i_cnt;
  }
}

}  // namespace morvane::test
