#include "model/level_model.h"

namespace morvane {

void CreateObjectTable(LevelModel& m) {
  m.objects.assign(kMaxObjects, ObjRecord{});
  m.obj_count = 0;
  m.range_count = 0;
}

void FreeTextureTable(LevelModel& m) {
  for (uint32_t t = 0; t < kMaxTextures; ++t) {
    m.texture_table.texture_name[t].reset();
    m.texture_table.lmap_name[t].reset();
    m.texture_table.shader_name[t].reset();
  }
}

}  // namespace morvane
