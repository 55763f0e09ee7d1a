#pragma once
// The level model: the level as the chunk readers fill it and the conversion stages consume it.
// One instance per run, passed by reference, so that tests can load many levels in one process.
// The mode (options.h), the trace (trace.h), what the chunk loop carries from chunk to chunk
// (level/chunk_loop.h) and what compaction makes (compacted_model.h) are not the level's.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

inline constexpr uint32_t kMaxTextures = 1000;
inline constexpr uint32_t kMaxObjects = 30000;
inline constexpr uint32_t kMaxRanges = 2;
inline constexpr uint32_t kMaxElements = 10;
inline constexpr uint32_t kMaxBlockVertices = 65535;
inline constexpr uint16_t kNoSwi = 0xFFFF;
// Records that name the same large block each get their own copy; no model file can hold more
// than this, so no run copies more.
inline constexpr uint64_t kMaxCopiedBytes = uint64_t{1} << 32;

// Normal x of a vertex whose declaration sets no normal: asks for a face normal.
inline constexpr float kNormalMarker = 2.0f;

struct LevVertex {
  float px, py, pz;
  float nx, ny, nz;
  float u, v;
  float lu, lv;
};
static_assert(sizeof(LevVertex) == 40);

// One element of a vertex declaration (the D3DVERTEXELEMENT9 fields that decoding uses).
struct VertexElement {
  uint8_t type, method, usage, usage_index;
};

struct VertexDeclaration {
  VertexElement el[kMaxElements];
  uint32_t n = 0;
  uint32_t stride = 0;
  bool prints = false;  // some element prints a message for every vertex
};

// The values that decoding carries from element to element, vertex to vertex and block to block:
// the four working components and the tangent and binormal fractions.
struct WorkingValues {
  float x = 0, y = 0, z = 0, w = 0;
  float t = 0, b = 0;
};

// A record's vertices left packed in the level file, decoded each time they are read, which
// costs no memory: its block's bytes and declaration, where its range lies in the block, and the
// working values as they stand before the block's first vertex, so that any record decodes on
// its own, in any order. The bytes are only ever read through a Cursor over [data, data + size).
struct VertexSource {
  const uint8_t* data = nullptr;  // the block's vertices
  size_t size = 0;
  uint32_t first = 0;  // of the range, in the block
  uint32_t count = 0;
  VertexDeclaration decl;
  WorkingValues start;  // before the block's first vertex
  // A tree's vertices are moved into place by its transform as they are decoded.
  bool tree = false;
  float xform[16] = {};
};

// A record's indices as they lie in the level file, little-endian u16, until something changes
// them. The bytes are only ever read through a Cursor over [data, data + 2 * count).
struct IndexSource {
  const uint8_t* data = nullptr;
  uint32_t count = 0;
};

struct ObjRange {
  uint32_t vb, v_off, v_cnt;
  uint32_t ib, i_off, i_cnt;
};

struct ObjRecord {
  uint8_t type = 0;
  uint16_t sh_id = 0;
  ObjRange range[kMaxRanges] = {};
  std::optional<std::vector<LevVertex>> verts;  // a copy of its own, when one was made
  std::optional<VertexSource> packed_verts;     // or the copy as it lies packed in the level
  std::optional<std::vector<uint16_t>> inds;    // a copy of its own, made to move its window
  std::optional<IndexSource> packed_inds;       // or its copy as it lies in the level
  std::optional<std::string> tex;
  std::optional<std::string> shader;
  std::optional<std::string> lmap;
  float xform[16] = {};
  float bbox[6] = {};
  float bsphere[4] = {};
  uint16_t swi_idx = 0;
};

struct TextureTable {
  std::array<std::optional<std::string>, kMaxTextures> shader_name;
  std::array<std::optional<std::string>, kMaxTextures> texture_name;
  std::array<std::optional<std::string>, kMaxTextures> lmap_name;
};

struct LevelModel {
  int32_t level_version = 0;
  uint32_t textures = 0;
  TextureTable texture_table;

  // ObjectTable: used only in conversion modes, where it grows as visuals are read, up to
  // kMaxObjects records. The record at obj_count is the one being filled; a visual that is not
  // kept leaves its fields there for the next one, as a fixed table would.
  std::vector<ObjRecord> objects;
  uint16_t obj_count = 0;

  // The records with a shader id, counted as their textures are bound.
  uint32_t textured_count = 0;
};

// A record's geometry can be read: every count it claims has a copy that long behind it.
inline bool HasGeometry(const ObjRecord& r) {
  const ObjRange& g = r.range[0];
  bool v_ok = g.v_cnt == 0 || (r.verts && r.verts->size() >= g.v_cnt) ||
              (r.packed_verts && r.packed_verts->count >= g.v_cnt);
  bool i_ok = g.i_cnt == 0 || (r.inds && r.inds->size() >= g.i_cnt) ||
              (r.packed_inds && r.packed_inds->count >= g.i_cnt);
  return v_ok && i_ok;
}

// The record being filled while the visuals are read, made when it is first needed; null when
// the table is full.
ObjRecord* CurrentRecord(LevelModel& m);
void FreeTextureTable(LevelModel& m);
void FreeObjectTable(LevelModel& m);

}  // namespace morvane
