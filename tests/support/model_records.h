#pragma once
// Records made by hand for the conversion tests. The table is reserved at its full size first,
// as the program's own table never is, so that a test may keep references to the records it
// made while it adds more.
#include "model/level_model.h"

namespace morvane::test {

inline void ReserveObjectTable(LevelModel& m) { m.objects.reserve(kMaxObjects); }

// Appends a record and counts it, as the visuals reader does for a kept visual.
inline ObjRecord& AddRecord(LevelModel& m) {
  ReserveObjectTable(m);
  m.objects.resize(m.obj_count + size_t{1});
  return m.objects[m.obj_count++];
}

}  // namespace morvane::test
