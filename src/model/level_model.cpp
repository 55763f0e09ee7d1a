/*
 * Hands out the record being filled, adding one when obj_count reaches the table's end, and
 * empties the tables. A pointer from CurrentRecord lasts only until the vector reallocates.
 */
#include "model/level_model.h"

namespace morvane {

ObjRecord* CurrentRecord(LevelModel& m) {
  if (m.obj_count >= kMaxObjects) return nullptr;
  if (m.objects.size() <= m.obj_count) m.objects.resize(m.obj_count + size_t{1});
  return &m.objects[m.obj_count];
}

void FreeTextureTable(LevelModel& m) {
  for (uint32_t t = 0; t < kMaxTextures; ++t) {
    m.texture_table.texture_name[t].reset();
    m.texture_table.lmap_name[t].reset();
    m.texture_table.shader_name[t].reset();
  }
}

void FreeObjectTable(LevelModel& m) {
  m.objects = {};
  m.obj_count = 0;
}

}  // namespace morvane
