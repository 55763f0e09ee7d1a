/*
 * Copies the names that each record's shader id selects from the shader table into the record and
 * traces a line for it, so both the table and the records must be loaded before BindTextures runs.
 */
#include "convert/texture_binding.h"

namespace morvane {

bool HasNames(const LevelModel& m, uint32_t sh_id) {
  // The textures field holds the count the level claimed, which can exceed kMaxTextures, so both
  // limits are checked before the id indexes the table.
  return sh_id != 0 && sh_id < m.textures && sh_id < kMaxTextures &&
         m.texture_table.texture_name[sh_id] && m.texture_table.shader_name[sh_id];
}

void BindTextures(LevelModel& m, const Options& opt, Trace& t) {
  m.textured_count = 0;
  const TextureTable& tt = m.texture_table;
  for (uint32_t i = 0; i < m.obj_count; ++i) {
    ObjRecord& rec = m.objects[i];
    if (HasNames(m, rec.sh_id)) {
      rec.tex = *tt.texture_name[rec.sh_id];
      rec.shader = *tt.shader_name[rec.sh_id];
      if (opt.use_lmap && tt.lmap_name[rec.sh_id]) rec.lmap = *tt.lmap_name[rec.sh_id];
    }
    if (rec.sh_id == 0) {
      t.Line("o%05u - no texture\n", i);
      continue;
    }
    // A shader id without names still counts as textured, but there is nothing to list.
    ++m.textured_count;
    if (!rec.tex) {
      t.Line("o%05u - no texture\n", i);
      continue;
    }
    t.Line("o%05u - c,t,s 0x%02X, '%s', '%s', %u, %u\n", i, rec.type, rec.tex->c_str(),
           rec.shader->c_str(), rec.range[0].v_cnt, rec.range[0].i_cnt);
  }
  t.Line("level parse complete\n");
}

}  // namespace morvane
