#pragma once
// Records made by hand for the conversion tests. The table is reserved at its full size first,
// as the program's own table never is, so that a test may keep references to the records it
// made while it adds more.
#include <vector>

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

}  // namespace morvane::test
