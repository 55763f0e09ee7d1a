/*
 * Builds the complete description of a generated level from the options: shader entries, geometry,
 * vertex and index blocks, visuals, lights and crowns. MakePlan checks the options, then runs the
 * Planner's steps, which pass results on through the plan and the Planner's own fields. Visuals
 * come first and fix the number of geometry pieces; sizes follow, then blocks and layouts, and
 * only then bounds, which depend on the layout. Random draws come from salted streams, so adding,
 * removing or reordering a draw changes what later draws on that stream produce.
 */
#include "level_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry.h"
#include "prng.h"
#include "vertex_layouts.h"

namespace morvane::mklevel {

namespace {

constexpr const char* kShaderNames[] = {"base", "lit", "blend", "detail", "glass", "foliage"};
constexpr const char* kTextureFolders[] = {"stone", "wood", "metal", "terrain", "brick", "fabric"};
constexpr const char* kTextureNames[] = {"wall", "floor", "trim", "panel", "moss", "plate"};

// Per-kind salts so that the planner's random streams never overlap.
constexpr uint64_t kShaderSalt = 0x5ead'0001ull, kKindSalt = 0x5ead'0002ull,
                   kPlaceSalt = 0x5ead'0004ull, kContentSalt = 0x5ead'0005ull,
                   kHierarchySalt = 0x5ead'0006ull, kLightSalt = 0x5ead'0007ull;

// Exact quarter and eighth turns keep tree transforms free of library trigonometry.
constexpr float kCosSin[8][2] = {
    {1, 0},  {0.70710677f, 0.70710677f},   {0, 1},  {-0.70710677f, 0.70710677f},
    {-1, 0}, {-0.70710677f, -0.70710677f}, {0, -1}, {0.70710677f, -0.70710677f}};
constexpr float kTreeScales[4] = {0.75f, 1.0f, 1.25f, 1.5f};
constexpr float kSpacings[4] = {0.25f, 0.5f, 1.0f, 2.0f};

// The salt is mixed before it meets the seed, so the small differences between salts spread over
// the whole starting state.
Rng Stream(uint64_t seed, uint64_t salt) {
  return Rng{Mix64(seed ^ Mix64(salt))};
}

float Coordinate(Rng& rng, float half_extent) {
  return (Unit(Next(rng)) * 2.0f - 1.0f) * half_extent;
}

// Rounds to the nearest whole number with halves going up: 50 percent of 7 is (350 + 50) / 100 =
// 4. The product is taken in 64 bits so that a large n cannot overflow it.
uint32_t Percent(uint32_t n, uint32_t percent) {
  return static_cast<uint32_t>((uint64_t{n} * percent + 50) / 100);
}

std::string ShaderEntry(Rng& rng, uint32_t id, bool lmap, bool prop_fake) {
  char buf[160];
  // Folder and name are drawn even when prop_fake leaves them unused, so the choice of entry kind
  // does not shift the draws that follow. An ordinary entry for id 7 can read lit/stone/wall_007,
  // with ,lmap_0007_1 added when it has a lightmap.
  const char* shader = kShaderNames[Below(rng, std::size(kShaderNames))];
  const char* folder = kTextureFolders[Below(rng, std::size(kTextureFolders))];
  const char* name = kTextureNames[Below(rng, std::size(kTextureNames))];
  // Both separators occur in texture paths; only the first '/' ends the shader part.
  char sep = Chance(rng, 30) ? '/' : '\\';
  if (prop_fake)
    std::snprintf(buf, sizeof buf, "%s/trees%cprop_fake_%03u", shader, sep, id);
  else
    std::snprintf(buf, sizeof buf, "%s/%s%c%s_%03u", shader, folder, sep, name, id);
  std::string entry = buf;
  if (lmap) {
    std::snprintf(buf, sizeof buf, ",lmap_%04u_1", id);
    entry += buf;
    if (Chance(rng, 50)) {
      std::snprintf(buf, sizeof buf, ",lmap_%04u_2", id);
      entry += buf;
    }
  }
  return entry;
}

void MakeShaders(const Options& opt, Plan& plan) {
  Rng rng = Stream(opt.seed, kShaderSalt);
  uint32_t n = opt.shaders;
  // Automatic mode takes a twentieth of the shaders and at least one, but none when there is only
  // a single shader. The fakes are the highest ids: with 40 shaders, ids 39 and 40.
  uint32_t fake = opt.prop_fake != kAuto ? opt.prop_fake
                  : n >= 2               ? std::max<uint32_t>(1, n / 20)
                                         : 0;
  std::vector<bool> lmap(n + 1, false);
  bool any = false;
  // The |= does not short-circuit, so each id makes its draw. All these draws come before the
  // first entry is built.
  for (uint32_t id = 1; id <= n; ++id) any |= (lmap[id] = Chance(rng, opt.lmap_percent));
  // A small shader count can miss a low percentage altogether; a nonzero request still gets one
  // lightmapped shader.
  if (!any && opt.lmap_percent > 0) lmap[1] = true;
  for (uint32_t id = 1; id <= n; ++id)
    plan.shader_entries.push_back(ShaderEntry(rng, id, lmap[id], id > n - fake));
}

// Splits `total` into counts of at least 3 and at most kMaxObjectVertices, roughly by weight.
void SplitVertices(uint64_t total, const std::vector<uint32_t>& weight,
                   std::vector<uint32_t>& out) {
  // The total must lie between 3 and kMaxObjectVertices per piece, which SizeGeometry checks
  // first. A total of 20 with weights 1 and 3 leaves 14 spare: the shares are 3 and 10, and the
  // one left over goes to the first piece, giving 7 and 13.
  size_t n = weight.size();
  out.assign(n, 3);
  uint64_t sum = 0;
  for (uint32_t w : weight) sum += w;
  uint64_t spare = total - 3 * n, given = 0;
  for (size_t i = 0; i < n; ++i) {
    // spare is at most 1.2e8 and a weight at most 2048: the product fits 64 bits.
    uint64_t extra = spare * weight[i] / sum;
    extra = std::min<uint64_t>(extra, kMaxObjectVertices - 3);
    out[i] += static_cast<uint32_t>(extra);
    given += extra;
  }
  uint64_t left = spare - given;
  // Hands out what rounding down and the cap left behind. Full pieces take nothing, and the upper
  // limit on the total guarantees room for the rest, so the loop ends.
  while (left > 0) {
    uint64_t step = std::max<uint64_t>(1, left / n);
    for (size_t i = 0; i < n && left > 0; ++i) {
      uint64_t add = std::min<uint64_t>({step, left, kMaxObjectVertices - out[i]});
      out[i] += static_cast<uint32_t>(add);
      left -= add;
    }
  }
}

// Consecutive pieces to consecutive blocks, each block non-empty and about equally full.
template <typename Block>
void Partition(const std::vector<uint64_t>& sizes, uint32_t blocks, std::vector<Block>& out,
               std::vector<uint32_t>& block_of) {
  // Needs at least as many pieces as blocks. A block closes once the running total reaches its
  // share, or when exactly one piece remains for each later block. Sizes 1, 1, 6 in three blocks
  // show the second case: the first piece is below its share, but two pieces remain for two
  // blocks, so the block closes.
  uint64_t total = 0;
  for (uint64_t s : sizes) total += s;
  out.assign(blocks, Block{});
  block_of.assign(sizes.size(), 0);
  uint32_t b = 0;
  uint64_t done = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (out[b].geometry_count == 0) out[b].first_geometry = static_cast<uint32_t>(i);
    out[b].geometry_count++;
    block_of[i] = b;
    done += sizes[i];
    uint64_t left_pieces = sizes.size() - i - 1, left_blocks = blocks - b - 1;
    if (left_blocks > 0 &&
        (done * blocks >= (uint64_t{b} + 1) * total || left_pieces == left_blocks))
      ++b;
  }
}

// A uniform scale and a turn about the y axis, laid out for row vectors as TransformedBounds reads
// them. With the table entry {0, 1} and scale 1, the point (1, 0, 0) turns to (0, 0, -1) before
// the translation is added.
void TreeTransform(Rng& rng, float half_extent, float m[16]) {
  const float* cs = kCosSin[Below(rng, 8)];
  float s = kTreeScales[Below(rng, 4)];
  std::fill(m, m + 16, 0.0f);
  m[0] = s * cs[0];
  m[2] = -s * cs[1];
  m[5] = s;
  m[8] = s * cs[1];
  m[10] = s * cs[0];
  m[12] = Coordinate(rng, half_extent);
  m[13] = Coordinate(rng, 8.0f);
  m[14] = Coordinate(rng, half_extent);
  m[15] = 1.0f;
}

// The sphere has the box's centre and half its diagonal as radius. A box from the origin to (2, 3,
// 6) gives centre (1, 1.5, 3) and radius 3.5.
void SphereOf(const float b[6], float sphere[4]) {
  double dx = double{b[3]} - b[0], dy = double{b[4]} - b[1], dz = double{b[5]} - b[2];
  for (int a = 0; a < 3; ++a) sphere[a] = static_cast<float>((double{b[a]} + b[3 + a]) * 0.5);
  sphere[3] = static_cast<float>(0.5 * std::sqrt(dx * dx + dy * dy + dz * dz));
}

// When first is set the target's old contents are ignored, so its initial values cannot stretch
// the result.
void Unite(float into[6], const float b[6], bool first) {
  for (int a = 0; a < 3; ++a) {
    into[a] = first ? b[a] : std::min(into[a], b[a]);
    into[3 + a] = first ? b[3 + a] : std::max(into[3 + a], b[3 + a]);
  }
}

uint32_t BlockLayout(const Options& opt, uint32_t b, uint32_t vblocks) {
  switch (opt.decl) {
    case DeclKind::kPlain:
      return kPlainLayout;
    // With two blocks the second is plain; with eight, blocks 3 and 7 are. AssignBlocks refuses a
    // mix of fewer than two blocks when there is geometry, so a compressed block exists as well.
    case DeclKind::kMix:
      // A plain block in every four, and at least one.
      return b % 4 == 3 || (vblocks < 4 && b == vblocks - 1) ? kPlainLayout : kCompressedLayout;
    case DeclKind::kAll:
      return b % kLayoutCount;
    case DeclKind::kLayout:
      return opt.layout;
    default:
      return kCompressedLayout;
  }
}

bool Fail(std::string& error, const char* what) {
  error = what;
  return false;
}

}  // namespace

bool HasGeomFile(int32_t version) {
  return version > 12;
}
// Versions 10 to 12 use the same two numbers as the others, but swapped between vertices and
// indices. This function and IndexChunkType must keep the same version range, or both chunks would
// get one type.
uint32_t VertexChunkType(int32_t version) {
  return version >= 10 && version <= 12 ? 10 : 9;
}
uint32_t IndexChunkType(int32_t version) {
  return version >= 10 && version <= 12 ? 9 : 10;
}

namespace {

// Runs before any planning because later steps rely on these limits: tree_instances is a divisor,
// shaders bounds random draws, and a layout number selects an entry of the layout table.
bool CheckOptions(const Options& opt, std::string& error) {
  if (opt.objects > kMaxLevelObjects) return Fail(error, "--objects is at most 30000");
  if (opt.shaders < 1 || opt.shaders > kMaxShaderIds) return Fail(error, "--shaders is 1 to 999");
  if (opt.tree_instances < 1) return Fail(error, "--tree-instances is at least 1");
  if (opt.faces_permille < 1000 || opt.faces_permille > 2000)
    return Fail(error, "--faces-per-vertex is 1.0 to 2.0");
  for (uint32_t p : {opt.tree_percent, opt.type2_percent, opt.split_percent, opt.lmap_percent,
                     opt.untextured_percent})
    if (p > 100) return Fail(error, "a percentage is at most 100");
  if (opt.prop_fake != kAuto && opt.prop_fake > opt.shaders)
    return Fail(error, "--prop-fake is at most --shaders");
  if (opt.vertices > kMaxLevelVertices) return Fail(error, "--vertices is at most 120000000");
  if (opt.decl == DeclKind::kLayout && opt.layout >= kLayoutCount)
    return Fail(error, "no such vertex layout");
  return true;
}

// The plan made in steps, each drawing from its own random streams in a fixed order, so that
// the same options always give the same level.
struct Planner {
  const Options& opt;
  Plan& plan;
  std::string& error;
  // Set by PlanVisuals from the object count and used again to spread the lights and crowns.
  float half_extent = 0;
  std::vector<Visual> geometry_visuals = {};  // one per geometry visual, in visual order
  std::vector<uint32_t> weights = {};         // each piece of geometry's share of the vertices
  // Seeded in SizeGeometry and continued in PlanWindows, so those two steps must run in that
  // order.
  Rng content = {};
  uint32_t unique = 0;  // pieces of geometry

  void PlanVisuals();
  bool SizeGeometry();
  bool AssignBlocks();
  void PlanWindows();
  void PlaceHierarchy();
  void PlanLightsAndCrowns();
};

// Which visual is which kind, where it stands and which geometry it shows.
void Planner::PlanVisuals() {
  // A shuffled deck keeps the proportions exact.
  uint32_t trees = Percent(opt.objects, opt.tree_percent);
  // The percentage applies to what the trees leave over: 100 objects with 20 percent trees and 25
  // percent type 2 give 20 trees and 20 of the other 80.
  uint32_t type2 = Percent(opt.objects - trees, opt.type2_percent);
  std::vector<uint8_t> kinds(opt.objects, 0);
  std::fill(kinds.begin(), kinds.begin() + trees, uint8_t{7});
  std::fill(kinds.begin() + trees, kinds.begin() + trees + type2, uint8_t{2});
  Rng kind_rng = Stream(opt.seed, kKindSalt);
  // Shuffles from the back, swapping each slot with one at or before it, so the counts of each
  // kind stay as dealt.
  for (uint32_t i = opt.objects; i > 1; --i) std::swap(kinds[i - 1], kinds[Below(kind_rng, i)]);

  Rng place = Stream(opt.seed, kPlaceSalt);
  // The side grows with the square root of the count, which keeps density roughly level as objects
  // are added: 100 objects give 20 + 120 = 140.
  half_extent = 20.0f + 12.0f * static_cast<float>(std::sqrt(static_cast<double>(opt.objects)));
  std::vector<uint32_t> tree_group_geometry;
  uint32_t tree_seen = 0, type2_seen = 0;
  for (uint32_t i = 0; i < opt.objects; ++i) {
    Visual vis;
    vis.split = Chance(place, opt.split_percent);
    if (kinds[i] == 7) {
      // Consecutive trees form groups that share a geometry. With 3 instances, trees 0 to 2 are
      // group 0 with type 7, and trees 3 to 5 are group 1 with type 11.
      uint32_t group = tree_seen++ / opt.tree_instances;
      vis.type = group % 2 ? 11 : 7;
      TreeTransform(place, half_extent, vis.xform);
      // Groups open in order, so the group number equals the list length only for a group's first
      // tree.
      if (group == tree_group_geometry.size()) {
        tree_group_geometry.push_back(static_cast<uint32_t>(plan.geometries.size()));
        Geometry g;
        g.tree = true;
        plan.geometries.push_back(g);
        weights.push_back((1 + Below(place, 64)) << 2);
        // The first visuals run through the shader ids in turn before random choice takes over,
        // which spreads use over the ids.
        vis.sh_id = static_cast<uint16_t>(i < opt.shaders ? i + 1 : 1 + Below(place, opt.shaders));
      } else {
        // Instances share the geometry, the shader and the SWI block of their first tree.
        for (const Visual& other : geometry_visuals)
          if (other.geometry == tree_group_geometry[group]) {
            vis.sh_id = other.sh_id;
            vis.type = other.type;
            break;
          }
      }
      vis.geometry = tree_group_geometry[group];
    } else {
      vis.type = kinds[i];
      vis.geometry = static_cast<uint32_t>(plan.geometries.size());
      Geometry g;
      g.origin[0] = Coordinate(place, half_extent);
      g.origin[1] = Coordinate(place, 10.0f);
      g.origin[2] = Coordinate(place, half_extent);
      plan.geometries.push_back(g);
      // Mostly small pieces with a long tail of big ones, as in built levels.
      weights.push_back((1 + Below(place, 64)) << Below(place, 6));
      vis.sh_id = static_cast<uint16_t>(i < opt.shaders ? i + 1 : 1 + Below(place, opt.shaders));
      // Only every second type-2 visual, beginning with the first, gets a window of its own.
      if (vis.type == 2) vis.swidata = type2_seen++ % 2 == 0;
    }
    // Visuals at indices below the shader count are exempt, so this cannot undo the shader ids
    // handed out in turn above.
    if (i >= opt.shaders && Chance(place, opt.untextured_percent)) vis.sh_id = 0;
    geometry_visuals.push_back(vis);
  }
  unique = static_cast<uint32_t>(plan.geometries.size());
}

// How many vertices and triangles each piece of geometry has, and its look.
bool Planner::SizeGeometry() {
  // These two limits are what SplitVertices depends on: below the first its spare count would wrap
  // around, above the second its leftovers would not fit. With no geometry, only zero vertices
  // pass.
  if (opt.vertices < uint64_t{3} * unique) return Fail(error, "--vertices is below 3 per object");
  if (opt.vertices > uint64_t{kMaxObjectVertices} * unique)
    return Fail(error, "--vertices is above 65536 per object");
  std::vector<uint32_t> counts;
  SplitVertices(opt.vertices, weights, counts);
  content = Stream(opt.seed, kContentSalt);
  for (uint32_t i = 0; i < unique; ++i) {
    Geometry& g = plan.geometries[i];
    g.v_cnt = counts[i];
    g.columns = GridColumns(g.v_cnt, opt.faces_permille);
    // Must equal the number of indices WriteTriangles emits for this geometry, since block offsets
    // are built from it.
    g.i_cnt = 3 * GridTriangles(g.v_cnt, g.columns);
    g.spacing = kSpacings[Below(content, 4)];
    g.stream = Next(content);
    plan.total_indices += g.i_cnt;
  }
  return true;
}

// Which vertex and index block holds each piece of geometry, and where in it.
bool Planner::AssignBlocks() {
  uint32_t vblocks = opt.vblocks;
  if (vblocks == kAuto) {
    // Rounds up to one block per 1.5 million vertices, so 3.2 million need 3. The mix and all
    // modes raise the number to fit their layouts, and the cap at the number of pieces comes last
    // because an empty block is not allowed.
    vblocks = static_cast<uint32_t>((opt.vertices + 1'499'999) / 1'500'000);
    if (opt.decl == DeclKind::kMix) vblocks = std::max<uint32_t>(vblocks, 2);
    if (opt.decl == DeclKind::kAll) vblocks = std::max(vblocks, kLayoutCount);
    vblocks = std::min(std::max<uint32_t>(vblocks, unique ? 1 : 0), unique);
  }
  uint32_t iblocks =
      opt.iblocks == kAuto ? std::min(std::max<uint32_t>(vblocks, 1), unique) : opt.iblocks;
  if (vblocks > unique || iblocks > unique)
    return Fail(error, "more vertex or index blocks than pieces of geometry");
  // Reached only by an explicit zero, as the automatic counts are at least 1 when there is
  // geometry.
  if (unique > 0 && (vblocks == 0 || iblocks == 0))
    return Fail(error, "geometry needs at least one vertex and one index block");
  if (unique > 0 && opt.decl == DeclKind::kMix && vblocks < 2)
    return Fail(error, "--decl mix needs at least 2 vertex blocks");

  std::vector<uint64_t> vsizes(unique), isizes(unique);
  for (uint32_t i = 0; i < unique; ++i) {
    vsizes[i] = plan.geometries[i].v_cnt;
    isizes[i] = plan.geometries[i].i_cnt;
  }
  std::vector<uint32_t> block_of;
  Partition(vsizes, vblocks, plan.vblocks, block_of);
  // The layout belongs to the block, and each piece inherits it below. Layouts must therefore be
  // set before the loop that copies them.
  for (uint32_t b = 0; b < vblocks; ++b) plan.vblocks[b].layout = BlockLayout(opt, b, vblocks);
  for (uint32_t i = 0; i < unique; ++i) {
    Geometry& g = plan.geometries[i];
    VertexBlock& vb = plan.vblocks[block_of[i]];
    g.vb = block_of[i];
    // The offset is the block's count before this piece is added: pieces of 5 and 7 vertices in
    // one block start at 0 and 5.
    g.v_off = vb.count;
    g.layout = vb.layout;
    if (uint64_t{vb.count} + g.v_cnt > 0xFFFFFFFFu) return Fail(error, "vertex block too big");
    vb.count += g.v_cnt;
  }
  // Indices are split by their own sizes, so pieces sharing a vertex block may land in different
  // index blocks. The earlier block_of contents are replaced here, after the vertex loop has
  // finished with them.
  Partition(isizes, iblocks, plan.iblocks, block_of);
  for (uint32_t i = 0; i < unique; ++i) {
    Geometry& g = plan.geometries[i];
    IndexBlock& ib = plan.iblocks[block_of[i]];
    g.ib = block_of[i];
    g.i_off = ib.count;
    if (uint64_t{ib.count} + g.i_cnt > 0xFFFFFFFFu) return Fail(error, "index block too big");
    ib.count += g.i_cnt;
  }
  // Bounds wait until here because positions depend on the layout: short layouts round them and
  // two-coordinate layouts flatten them.
  for (Geometry& g : plan.geometries) GeometryBounds(g, g.bbox);
  return true;
}

// Windows: type-11 trees through the SWI chunk, half the type-2 visuals through their own; and
// every visual's bounds.
void Planner::PlanWindows() {
  // Holds the index of a geometry's SWI block, or -1 until its first type-11 tree creates one.
  // Later instances reuse that index and draw nothing more from content.
  std::vector<int64_t> swi_of(unique, -1);
  for (Visual& vis : geometry_visuals) {
    const Geometry& g = plan.geometries[vis.geometry];
    uint32_t tris = g.i_cnt / 3;
    if (vis.type == 11) {
      if (swi_of[vis.geometry] < 0) {
        SwiBlock sb;
        sb.geometry = vis.geometry;
        // Leaves an eighth of the triangles out at each end. With 80 triangles the lead is 10, the
        // offset 30 indices and the window 60 triangles. Below three triangles nothing is trimmed.
        uint32_t lead = tris >= 3 ? std::max<uint32_t>(1, tris / 8) : 0;
        sb.off = 3 * lead;
        // The cap of 21845 triangles amounts to 65535 indices.
        sb.tris = std::min<uint32_t>(std::max<uint32_t>(1, tris - 2 * lead), 21845);
        sb.records = 1 + Below(content, 3);
        swi_of[vis.geometry] = static_cast<int64_t>(plan.swi.size());
        plan.swi.push_back(sb);
      }
      vis.swi_idx = static_cast<uint16_t>(swi_of[vis.geometry]);
    }
    if (vis.swidata) {
      // Trims unevenly, a sixth in front and a tenth behind: 60 triangles give an offset of 30
      // indices and a window of 60 - 10 - 6 = 44 triangles.
      uint32_t lead = tris >= 3 ? std::max<uint32_t>(1, tris / 6) : 0;
      vis.swi_off = 3 * lead;
      vis.swi_tris = std::min<uint32_t>(std::max<uint32_t>(1, tris - lead - tris / 10), 21845);
      vis.swi_records = 1 + Below(content, 4);
    }
    // Tree instances share a geometry but not a transform, so each needs its own pass over the
    // vertices; the other visuals reuse the box AssignBlocks computed.
    if (vis.type == 7 || vis.type == 11)
      TransformedBounds(g, vis.xform, vis.bbox);
    else
      std::copy(g.bbox, g.bbox + 6, vis.bbox);
    SphereOf(vis.bbox, vis.sphere);
  }
}

// Hierarchy visuals go anywhere before the last geometry visual: after it, a full object table
// would warn once per sub-chunk. Then the level's box, over every geometry visual.
void Planner::PlaceHierarchy() {
  uint32_t hierarchy = opt.hierarchy != kAuto ? opt.hierarchy : opt.objects / 20;
  Rng hrng = Stream(opt.seed, kHierarchySalt);
  // Counts the hierarchy visuals that go directly in front of each geometry visual. The extra last
  // slot is used only when there are no objects.
  std::vector<uint32_t> before(opt.objects + 1, 0);
  for (uint32_t h = 0; h < hierarchy; ++h) before[opt.objects ? Below(hrng, opt.objects) : 0]++;
  std::vector<uint32_t> number_of(opt.objects);
  // Works out final positions before anything is emitted, because a child may come later in the
  // list than its parent. With counts 1, 0, 2 the first three geometry visuals get numbers 1, 2
  // and 5.
  for (uint32_t i = 0, n = 0; i <= opt.objects; ++i) {
    n += before[i];
    if (i < opt.objects) number_of[i] = n++;
  }
  plan.visuals.reserve(size_t{opt.objects} + hierarchy);
  for (uint32_t i = 0; i <= opt.objects; ++i) {
    for (uint32_t h = 0; h < before[i]; ++h) {
      Visual hv;
      hv.type = 1;
      // Draws two to five children, and the same child may be drawn twice. The box is the union of
      // the children's boxes; without objects there are no children.
      uint32_t kids = opt.objects ? 2 + Below(hrng, 4) : 0;
      for (uint32_t k = 0; k < kids; ++k) {
        uint32_t child = Below(hrng, opt.objects);
        hv.children.push_back(number_of[child]);
        Unite(hv.bbox, geometry_visuals[child].bbox, k == 0);
      }
      SphereOf(hv.bbox, hv.sphere);
      plan.visuals.push_back(std::move(hv));
    }
    if (i < opt.objects) plan.visuals.push_back(geometry_visuals[i]);
  }
  bool first = true;
  for (const Visual& vis : plan.visuals) {
    if (vis.type == 1) continue;
    Unite(plan.level_bbox, vis.bbox, first);
    first = false;
  }
}

// Lights and crowns draw from one stream, lights first, so changing the number of lights also
// changes the crowns.
void Planner::PlanLightsAndCrowns() {
  Rng lrng = Stream(opt.seed, kLightSalt);
  for (uint32_t i = 0; i < opt.lights; ++i) {
    Light l;
    l.controller = static_cast<int32_t>(Below(lrng, 3));
    l.type = static_cast<int32_t>(1 + Below(lrng, 3));
    for (float& c : l.color) c = 0.25f + Unit(Next(lrng)) * 0.75f;
    l.pos[0] = Coordinate(lrng, half_extent);
    l.pos[1] = 5.0f + Unit(Next(lrng)) * 20.0f;
    l.pos[2] = Coordinate(lrng, half_extent);
    l.dir[1] = -1.0f;
    l.range = 5.0f + static_cast<float>(Below(lrng, 60));
    plan.lights.push_back(l);
  }
  for (uint32_t i = 0; i < opt.crowns; ++i) {
    Crown c;
    c.pos[0] = Coordinate(lrng, half_extent);
    c.pos[1] = 2.0f + Unit(Next(lrng)) * 10.0f;
    c.pos[2] = Coordinate(lrng, half_extent);
    c.radius = 0.5f + static_cast<float>(Below(lrng, 8)) * 0.25f;
    // Crown shader ids run from 1 to the shader count, so a crown does not get the 0 that
    // untextured visuals carry.
    c.sh_id = static_cast<int16_t>(1 + Below(lrng, opt.shaders));
    plan.crowns.push_back(c);
  }
}

}  // namespace

// Replaces whatever the plan held. On failure it returns false with the reason in error, and the
// plan may be partly filled, so use it only after true.
bool MakePlan(const Options& opt, Plan& plan, std::string& error) {
  plan = Plan{};
  plan.opt = opt;
  if (!CheckOptions(opt, error)) return false;
  MakeShaders(opt, plan);
  Planner p{opt, plan, error};
  p.PlanVisuals();
  if (!p.SizeGeometry() || !p.AssignBlocks()) return false;
  p.PlanWindows();
  p.PlaceHierarchy();
  p.PlanLightsAndCrowns();
  return true;
}

}  // namespace morvane::mklevel
