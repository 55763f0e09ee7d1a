// The small chunks at the head of a level: version, shader table, lights, crowns.
#include <cstring>
#include <string>

#include "level/chunk_readers.h"
#include "level/warnings.h"
#include "model/level_format.h"

namespace morvane {

// Keeps the version in the model, where DecodeChunk looks it up to choose how buffer chunks are
// read. A chunk longer than 4 bytes still gives its first four; a shorter one leaves the version
// unchanged.
void ReadVersion(ChunkContext& c, uint32_t len, Cursor& file) {
  LevelModel& m = c.m;
  if (len != 4) {
    c.trace.Warn("!!! version chunk of %u bytes, expected 4\n", len);
    if (len < 4) return;
  }
  m.level_version = file.i32();
  c.trace.Line("  level version = 0x%08X\n", static_cast<uint32_t>(m.level_version));
  if (m.level_version < kFirstSupportedVersion) {
    WarnAndWait(c.trace, "unsupported version :(\n");
  }
}

void ReadShaderTable(ChunkContext& c, uint32_t len, Cursor& file) {
  LevelModel& m = c.m;
  if (len < 4) {
    c.trace.Warn("!!! shader table of %u bytes has no entry count\n", len);
    return;
  }
  // The claimed count is kept even above the maximum. Only the loop below is held to kMaxTextures,
  // so code that indexes the table by id must check both limits, as HasNames does.
  m.textures = file.u32();
  c.trace.Line("  textures = %d\n", static_cast<int32_t>(m.textures));
  uint32_t usable = m.textures;
  if (m.textures > kMaxTextures) {
    WarnAndWait(c.trace, "!!! too many textures, maximum is %u\n", kMaxTextures);
    usable = kMaxTextures;
  }
  Cursor area = file.sub(file.left());
  std::string entry;
  area.skip(1);  // entry 0, the empty one
  for (uint32_t index = 1; index < usable; ++index) {
    if (area.left() == 0) {
      c.trace.Warn("!!! shader table ends after %u of %u entries\n", index - 1, m.textures - 1);
      break;
    }
    // The entry runs to its zero byte, or to the end of the area when that byte is missing.
    entry.clear();
    while (area.left() > 0) {
      char c = static_cast<char>(area.u8());
      if (c == '\0') break;
      entry.push_back(c);
    }
    c.trace.Detail("   [%d]: s,t,lmap0,lmap1 '%s'\n", static_cast<int32_t>(index), entry.c_str());
    size_t slash = entry.find('/');
    if (slash == std::string::npos) {
      c.trace.Warn("!!! shader table entry %u has no '/'\n", index);
      // The texture name is set, though empty, so HasNames still accepts this entry.
      m.texture_table.shader_name[index] = entry;
      m.texture_table.texture_name[index] = std::string();
      continue;
    }
    // For 'def/wall,lm1,lm2', slash is 3 and tex_end is 8: the shader is 'def', the texture 'wall'
    // and the lmap name 'lm1', which stops at the comma at 12; 'lm2' is dropped.
    m.texture_table.shader_name[index] = entry.substr(0, slash);
    size_t tex_end = entry.find(',', slash + 1);
    if (tex_end == std::string::npos) {
      m.texture_table.texture_name[index] = entry.substr(slash + 1);
      continue;
    }
    m.texture_table.texture_name[index] = entry.substr(slash + 1, tex_end - slash - 1);
    size_t lmap_end = entry.find(',', tex_end + 1);
    m.texture_table.lmap_name[index] = entry.substr(
        tex_end + 1, lmap_end == std::string::npos ? std::string::npos : lmap_end - tex_end - 1);
  }
}

// Nothing goes into the model. Each record's own cursor takes all 108 bytes, though only 80 are
// read or skipped, so the next record starts in place. A trailing part is ignored: 250 bytes give
// two lights.
void ReadLights(ChunkContext& c, uint32_t len, Cursor& file) {
  uint32_t count = len / 108;
  for (uint32_t i = 0; i < count; ++i) {
    Cursor rec = file.sub(108);
    int32_t first = rec.i32();
    int32_t second = rec.i32();
    rec.skip(48);
    float f[6];
    for (float& v : f) v = rec.f32();
    c.trace.Detail("  light[%d]:%d:%d pos(%f,%f,%f) rot(%f,%f,%f)\n", static_cast<int32_t>(i),
                   first, second, f[0], f[1], f[2], f[3], f[4], f[5]);
  }
}

// Four floats and a 16-bit value use up all 18 bytes, so no cursor per record is needed.
void ReadCrowns(ChunkContext& c, uint32_t len, Cursor& file) {
  uint32_t count = len / 18;
  c.trace.Detail("  crowns = %d\n", static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    float f[4];
    for (float& v : f) v = file.f32();
    int16_t last = file.i16();
    c.trace.Detail("  crown[%d]: pos(%f,%f,%f) %f %d\n", static_cast<int32_t>(i), f[0], f[1], f[2],
                   f[3], last);
  }
}

}  // namespace morvane
