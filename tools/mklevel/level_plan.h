#pragma once
// What a synthetic level holds, decided in full before a byte is written, so that every size
// in the files is known up front and the files can be streamed in one pass.
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/model_frame.h"

namespace morvane::mklevel {

// kMix: one vertex block in four plain, the others compressed; kAll: the blocks cycle through
// every layout; kLayout: every block in Options::layout.
enum class DeclKind : uint8_t { kCompressed, kPlain, kMix, kAll, kLayout };

inline constexpr uint32_t kAuto = 0xFFFFFFFFu;
inline constexpr uint32_t kMaxLevelObjects = 30000;
inline constexpr uint32_t kMaxShaderIds = 999;
inline constexpr uint32_t kMaxObjectVertices = tool::kIndexReach;
inline constexpr uint64_t kMaxLevelVertices = 120'000'000;

struct Options {
  std::string out_dir;
  uint64_t seed = 1;
  uint32_t objects = 100;  // geometry visuals, each kept by the converter
  uint64_t vertices = 20000;
  uint32_t shaders = 8;
  int32_t version = 14;
  DeclKind decl = DeclKind::kCompressed;
  uint32_t layout = 0;  // with DeclKind::kLayout: its index in kLayouts
  uint32_t vblocks = kAuto;
  uint32_t iblocks = kAuto;
  uint32_t tree_percent = 5;
  uint32_t tree_instances = 1;  // tree visuals that share one piece of geometry
  uint32_t type2_percent = 10;
  uint32_t split_percent = 50;  // geometry given as VCONTAINER + ICONTAINER
  uint32_t hierarchy = kAuto;
  uint32_t lights = 4;
  uint32_t crowns = 8;
  uint32_t lmap_percent = 50;
  uint32_t prop_fake = kAuto;
  uint32_t untextured_percent = 0;
  uint32_t faces_permille = 1500;  // triangles per vertex, in thousandths: 1000 to 2000
  bool quiet = false;
};

// One piece of geometry in the buffers: a grid of vertices and its triangles.
struct Geometry {
  uint32_t vb = 0, v_off = 0, v_cnt = 0;
  uint32_t ib = 0, i_off = 0, i_cnt = 0;
  uint32_t columns = 2;
  bool tree = false;    // stands upright around the origin; its visuals' transforms place it
  uint32_t layout = 0;  // index in kLayouts, that of its vertex block
  float origin[3] = {};
  float spacing = 1;
  uint64_t stream = 0;  // seed of its vertex contents
  float bbox[6] = {};
};

struct Visual {
  uint8_t type = 0;  // 0, 1, 2, 7 or 11
  uint16_t sh_id = 0;
  uint32_t geometry = 0;
  bool split = false;
  bool swidata = false;  // a type-2 visual's own window, OGF4_SWIDATA
  uint32_t swi_off = 0, swi_tris = 0, swi_records = 0;
  uint16_t swi_idx = 0;  // type 11: its block in the SWI chunk
  float xform[16] = {};
  std::vector<uint32_t> children;  // type 1: numbers of other visuals
  float bbox[6] = {};
  float sphere[4] = {};
};

struct VertexBlock {
  uint32_t layout = 0;  // index in kLayouts
  uint32_t count = 0;
  uint32_t first_geometry = 0, geometry_count = 0;
};

struct IndexBlock {
  uint32_t count = 0;
  uint32_t first_geometry = 0, geometry_count = 0;
};

struct SwiBlock {
  uint32_t geometry = 0;
  uint32_t off = 0, tris = 0, records = 1;
};

struct Light {
  int32_t controller = 0, type = 1;
  float color[3] = {};
  float pos[3] = {}, dir[3] = {};
  float range = 1;
};

struct Crown {
  float pos[3] = {};
  float radius = 1;
  int16_t sh_id = 0;
};

struct Plan {
  Options opt;
  std::vector<std::string> shader_entries;  // entries 1 and up; entry 0 is the empty string
  std::vector<Geometry> geometries;
  std::vector<Visual> visuals;  // in file order
  std::vector<VertexBlock> vblocks;
  std::vector<IndexBlock> iblocks;
  std::vector<SwiBlock> swi;
  std::vector<Light> lights;
  std::vector<Crown> crowns;
  float level_bbox[6] = {};
  uint64_t total_indices = 0;
};

// False with a message when the options ask for a level that cannot be made.
bool MakePlan(const Options& opt, Plan& plan, std::string& error);

// Chunk types as they are written, which depend on the version.
bool HasGeomFile(int32_t version);
uint32_t VertexChunkType(int32_t version);
uint32_t IndexChunkType(int32_t version);

}  // namespace morvane::mklevel
