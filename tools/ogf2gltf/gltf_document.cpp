// The JSON half of the export: which children become primitives, where their bytes go in the
// binary chunk, and the document that describes them.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "ogf2gltf/gltf_export.h"
#include "ogf2gltf/gltf_images.h"
#include "ogf2gltf/json_writer.h"
#include "ogf2gltf/lightmap_scene.h"
#include "ogf2gltf/primitive_compaction.h"
#include "platform/format.h"
#include "texture/lightmap_children.h"

namespace morvane {

namespace {

// The numeric codes glTF takes over from OpenGL for component types, buffer targets and the
// drawing mode.
constexpr uint32_t kFloat = 5126;
constexpr uint32_t kUnsignedShort = 5123;
constexpr uint32_t kArrayBuffer = 34962;
constexpr uint32_t kElementArrayBuffer = 34963;
constexpr uint32_t kTriangles = 4;
// Magic, version and total length, four bytes each; a chunk header is a length and a type.
constexpr uint64_t kGlbHeader = 12;
constexpr uint64_t kGlbChunkHeader = 8;

// Rounds up to a multiple of 4: 178 gives 180, and 180 stays 180.
uint64_t Align4(uint64_t n) {
  return (n + 3) / 4 * 4;
}

// Every child with a vertex and a whole triangle becomes a primitive; the others are noted.
void ChoosePrimitives(const OgfView& view, const GltfOptions& options, GltfPlan& plan) {
  // The keys are views of the children's own names, not copies, so the map is good only while the
  // view is unchanged.
  std::map<std::pair<std::string_view, std::string_view>, uint32_t> materials;
  std::vector<bool> lightmap = FindLightmapChildren(view);
  // Filled only when unused vertices are to be dropped, and indexed by child, not by primitive.
  std::vector<UsedVertices> used;
  if (!options.keep_unused) used = FindUsedVertices(view, options.threads);
  uint64_t at = 0;
  for (size_t k = 0; k < view.children.size(); ++k) {
    const OgfChildView& c = view.children[k];
    // Skipped before the material lookup, so a lightmap child that is left out adds neither a note
    // nor a material.
    if (lightmap[k] && !options.lightmaps) continue;
    size_t present = c.present_indices();
    // Rounds down to whole triangles: 11 indices give 9, and the last 2 are noted below as
    // dropped.
    size_t whole = present / 3 * 3;
    if (c.present_vertices() == 0 || whole == 0) {
      plan.notes.push_back(Format("child %u has no triangles and is left out", c.chunk_id));
      continue;
    }
    if (whole != present) {
      plan.notes.push_back(Format("child %u: the last %zu indices make no triangle and are dropped",
                                  c.chunk_id, present - whole));
    }
    GltfPrimitive p;
    // Child and primitive numbers drift apart once a child is skipped, so later steps find the
    // child through this field.
    p.child = k;
    p.vertices = static_cast<uint32_t>(c.present_vertices());
    p.indices = static_cast<uint32_t>(whole);
    p.lightmap = lightmap[k];
    std::copy_n(c.pos_min, 3, p.pos_min);
    std::copy_n(c.pos_max, 3, p.pos_max);
    // Compact may change the primitive, so it has to run before the offsets and totals, which are
    // worked out from its counts.
    if (!options.keep_unused) plan.dropped += Compact(p, used[k]);
    // Each primitive lays down its vertices, then its indices, then padding to 4 bytes. From 0, 5
    // vertices of 32 bytes put the indices at 160; 9 indices of 2 bytes end at 178, so the next
    // primitive starts at 180. Padding() in the binary half must agree with this.
    p.vertex_offset = at;
    p.index_offset = at + uint64_t{p.vertices} * kOgfVertexSize;
    at = Align4(p.index_offset + uint64_t{p.indices} * kOgfIndexSize);
    // The next free number is stored only if the pair is new; a known pair keeps its first number.
    // The images are pushed in the same step, so material_images is indexed by material number.
    auto found = materials.try_emplace({c.texture, c.shader}, plan.materials);
    if (found.second) {
      ++plan.materials;
      plan.material_images.push_back(MaterialImage(plan, c.texture));
    }
    p.material = found.first->second;
    plan.primitives.push_back(p);
    plan.vertices += p.vertices;
    plan.indices += p.indices;
  }
  // Covers only vertices and indices at this point; PlanGltf calls PlaceImages before the document
  // reads the length.
  plan.bin_length = at;
}

void Floats(JsonWriter& w, const float* v, int n) {
  BeginArray(w);
  for (int k = 0; k < n; ++k) Number(w, v[k]);
  EndArray(w);
}

// Leaves the object open so that the position accessor can add its bounds; the caller must close
// it with EndObject. A zero offset is left out because that is glTF's default.
void WriteAccessor(JsonWriter& w, uint64_t view, uint64_t offset, uint32_t component,
                   uint64_t count, const char* type) {
  BeginObject(w);
  Key(w, "bufferView");
  Number(w, view);
  if (offset) {
    Key(w, "byteOffset");
    Number(w, offset);
  }
  Key(w, "componentType");
  Number(w, uint64_t{component});
  Key(w, "count");
  Number(w, count);
  Key(w, "type");
  String(w, type);
}

// Four per primitive: position (with the bounds that glTF asks for), normal, texture
// coordinates, indices. The bounds are the view's, mirrored like the points: z negated.
void WriteAccessors(JsonWriter& w, const GltfPlan& plan) {
  if (plan.primitives.empty()) return;  // glTF wants no empty arrays
  Key(w, "accessors");
  BeginArray(w);
  for (size_t k = 0; k < plan.primitives.size(); ++k) {
    const GltfPrimitive& p = plan.primitives[k];
    // Negating z swaps its ends: a range of 2 to 5 becomes -5 to -2, so the stored maximum
    // supplies the new minimum.
    const float lo[3] = {p.pos_min[0], p.pos_min[1], -p.pos_max[2]};
    const float hi[3] = {p.pos_max[0], p.pos_max[1], -p.pos_min[2]};
    // Primitive k owns accessors 4k to 4k+3 and buffer views 2k and 2k+1; WriteMesh relies on this
    // numbering. The three vertex attributes share view 2k, interleaved at bytes 0, 12 and 24 of
    // each vertex.
    WriteAccessor(w, 2 * k, 0, kFloat, p.vertices, "VEC3");
    Key(w, "max");
    Floats(w, hi, 3);
    Key(w, "min");
    Floats(w, lo, 3);
    EndObject(w);
    WriteAccessor(w, 2 * k, 12, kFloat, p.vertices, "VEC3");
    EndObject(w);
    WriteAccessor(w, 2 * k, 24, kFloat, p.vertices, "VEC2");
    EndObject(w);
    WriteAccessor(w, 2 * k + 1, 0, kUnsignedShort, p.indices, "SCALAR");
    EndObject(w);
  }
  EndArray(w);
}

// A stride of 0 means none is written: glTF allows one only for vertex attributes, and indices are
// tightly packed.
void WriteBufferView(JsonWriter& w, uint64_t offset, uint64_t length, uint64_t stride,
                     uint32_t target) {
  BeginObject(w);
  Key(w, "buffer");
  Number(w, uint64_t{0});
  Key(w, "byteLength");
  Number(w, length);
  if (offset) {
    Key(w, "byteOffset");
    Number(w, offset);
  }
  if (stride) {
    Key(w, "byteStride");
    Number(w, stride);
  }
  Key(w, "target");
  Number(w, uint64_t{target});
  EndObject(w);
}

void WriteBuffers(JsonWriter& w, const GltfPlan& plan) {
  if (plan.primitives.empty()) return;
  Key(w, "bufferViews");
  BeginArray(w);
  for (const GltfPrimitive& p : plan.primitives) {
    WriteBufferView(w, p.vertex_offset, uint64_t{p.vertices} * kOgfVertexSize, kOgfVertexSize,
                    kArrayBuffer);
    WriteBufferView(w, p.index_offset, uint64_t{p.indices} * kOgfIndexSize, 0, kElementArrayBuffer);
  }
  // Image views come after the two per primitive, which is why WriteDocument hands WriteImages
  // twice the primitive count as the first view number.
  WriteImageViews(w, plan);
  EndArray(w);
  Key(w, "buffers");
  BeginArray(w);
  // The buffer has no uri, which in a GLB means its bytes are in the binary chunk.
  BeginObject(w);
  Key(w, "byteLength");
  Number(w, plan.bin_length);
  EndObject(w);
  EndArray(w);
}

// One per texture and shader pair, named after the texture, in the order first used.
void WriteMaterials(JsonWriter& w, const OgfView& view, const GltfPlan& plan) {
  if (plan.primitives.empty()) return;
  Key(w, "materials");
  BeginArray(w);
  uint32_t written = 0;
  for (const GltfPrimitive& p : plan.primitives) {
    // Numbers were handed out in primitive order, so the first match is the material's first use
    // and repeats have lower numbers. Materials 0, 0, 1, 0, 2 are written at primitives 0, 2 and
    // 4.
    if (p.material != written) continue;
    const OgfChildView& c = view.children[p.child];
    BeginObject(w);
    WriteMaterialImage(w, plan.material_images[written]);
    Key(w, "extras");
    BeginObject(w);
    Key(w, "shader");
    String(w, c.shader);
    Key(w, "texture");
    String(w, c.texture);
    EndObject(w);
    Key(w, "name");
    String(w, c.texture);
    EndObject(w);
    ++written;
  }
  EndArray(w);
}

// The surfaces' mesh, or the lightmap children's.
void WriteMesh(JsonWriter& w, const OgfView& view, const GltfPlan& plan, const std::string& name,
               bool lightmaps) {
  BeginObject(w);
  Key(w, "name");
  String(w, name);
  Key(w, "primitives");
  BeginArray(w);
  // k runs over the primitives of both meshes, because accessors are numbered across all of them:
  // primitive 2 uses 8 to 11 whichever mesh it is in.
  for (size_t k = 0; k < plan.primitives.size(); ++k) {
    const GltfPrimitive& p = plan.primitives[k];
    if (p.lightmap != lightmaps) continue;
    BeginObject(w);
    Key(w, "attributes");
    BeginObject(w);
    Key(w, "NORMAL");
    Number(w, uint64_t{4 * k + 1});
    Key(w, "POSITION");
    Number(w, uint64_t{4 * k});
    Key(w, "TEXCOORD_0");
    Number(w, uint64_t{4 * k + 2});
    EndObject(w);
    Key(w, "extras");
    BeginObject(w);
    Key(w, "child");
    Number(w, uint64_t{view.children[p.child].chunk_id});
    if (p.lightmap) {
      Key(w, "lightmap");
      String(w, view.children[p.child].texture);
    }
    EndObject(w);
    Key(w, "indices");
    Number(w, uint64_t{4 * k + 3});
    Key(w, "material");
    Number(w, uint64_t{p.material});
    Key(w, "mode");
    Number(w, uint64_t{kTriangles});
    EndObject(w);
  }
  EndArray(w);
  EndObject(w);
}

void WriteMeshes(JsonWriter& w, const OgfView& view, const GltfPlan& plan,
                 const std::string& name) {
  if (plan.primitives.empty()) return;
  Key(w, "meshes");
  BeginArray(w);
  // A lightmap child copies the surface before it, so the surfaces' mesh is never empty.
  WriteMesh(w, view, plan, name, false);
  // Must follow the surfaces' mesh, which the first node refers to as mesh 0.
  if (HasLightmaps(plan)) WriteMesh(w, view, plan, "lightmaps", true);
  EndArray(w);
}

// The one node holds the mesh and the file's own box, mirrored like the points it bounds.
void WriteScene(JsonWriter& w, const OgfView& view, const GltfPlan& plan, const std::string& name) {
  const OgfVisualHeader& h = view.header;
  const float lo[3] = {h.bbox_min[0], h.bbox_min[1], -h.bbox_max[2]};
  const float hi[3] = {h.bbox_max[0], h.bbox_max[1], -h.bbox_min[2]};
  Key(w, "nodes");
  BeginArray(w);
  BeginObject(w);
  Key(w, "extras");
  BeginObject(w);
  Key(w, "bbox");
  BeginObject(w);
  Key(w, "max");
  Floats(w, hi, 3);
  Key(w, "min");
  Floats(w, lo, 3);
  EndObject(w);
  if (view.has_description) {
    Key(w, "source");
    String(w, view.description.source_name);
  }
  EndObject(w);
  // With no primitives WriteMeshes writes nothing, and a reference to mesh 0 would point nowhere.
  if (!plan.primitives.empty()) {
    Key(w, "mesh");
    Number(w, uint64_t{0});
  }
  Key(w, "name");
  String(w, name);
  EndObject(w);
  // Called after the first node is closed, so that node keeps index 0, which the first scene
  // names.
  WriteLightmapNode(w, plan);
  EndArray(w);
  Key(w, "scene");
  Number(w, uint64_t{0});
  Key(w, "scenes");
  BeginArray(w);
  BeginObject(w);
  Key(w, "nodes");
  BeginArray(w);
  Number(w, uint64_t{0});
  EndArray(w);
  EndObject(w);
  WriteLightmapScene(w, plan);
  EndArray(w);
}

// Offsets, counts and images must be settled in the plan before this runs, as the JSON copies
// them.
void WriteDocument(const OgfView& view, const std::string& name, GltfPlan& plan) {
  JsonWriter w;
  BeginObject(w);
  WriteAccessors(w, plan);
  Key(w, "asset");
  BeginObject(w);
  Key(w, "generator");
  String(w, "morvane ogf2gltf");
  Key(w, "version");
  String(w, "2.0");
  EndObject(w);
  WriteBuffers(w, plan);
  WriteImages(w, plan, 2 * uint64_t{plan.primitives.size()});
  WriteMaterials(w, view, plan);
  WriteMeshes(w, view, plan, name);
  WriteScene(w, view, plan, name);
  EndObject(w);
  plan.json = std::move(w.text);
  // GLB wants the JSON chunk padded to 4 bytes with spaces, which a JSON reader skips. The size
  // checked in PlanGltf and the chunk length in WriteGlb both include them.
  plan.json.resize(Align4(plan.json.size()), ' ');
}

}  // namespace

// Stops at the first reason found and sets error only when it returns false. PlanGltf does not
// repeat these checks, so callers run this first.
bool CheckExportable(const OgfView& view, std::string& error) {
  if (!view.has_header) {
    error = "not a readable model file";
    return false;
  }
  size_t blocking = 0;
  if (const OgfProblem* first = FirstBlockingProblem(view, blocking)) {
    error = Format("%zu %s, the first at byte %zu: %s", blocking,
                   blocking == 1 ? "problem" : "problems", first->offset, first->text.c_str());
    return false;
  }
  // Looks at every child, including lightmap children that the options may leave out later.
  for (const OgfChildView& c : view.children) {
    if (c.max_index == std::numeric_limits<uint16_t>::max()) {
      // glTF reserves the largest 16-bit index for primitive restart.
      error =
          Format("child %u uses index 65535, which 16-bit glTF indices cannot hold", c.chunk_id);
      return false;
    }
  }
  return true;
}

bool PlanGltf(const OgfView& view, const std::string& name, GltfPlan& plan, std::string& error) {
  return PlanGltf(view, name, GltfOptions(), plan, error);
}

// The steps depend on each other: primitives get offsets, images are placed, and only then can the
// document describe both. A plan passed in is discarded first; after a failure it stays filled but
// is too large to write.
bool PlanGltf(const OgfView& view, const std::string& name, const GltfOptions& options,
              GltfPlan& plan, std::string& error) {
  plan = GltfPlan();
  // Set before ChoosePrimitives, which passes the plan on to MaterialImage. Only the pointer is
  // kept, so the caller's texture set must outlive the plan's use.
  plan.textures = options.textures;
  ChoosePrimitives(view, options, plan);
  PlaceImages(plan);
  WriteDocument(view, name, plan);
  // The same sum as in WriteGlb, in 64 bits so that it cannot wrap before the test; the file
  // stores it in 32. A JSON text of 1000 bytes and 180 binary bytes make 12 + 8 + 1000 + 8 + 180 =
  // 1208.
  uint64_t total = kGlbHeader + kGlbChunkHeader + plan.json.size();
  if (!plan.primitives.empty()) total += kGlbChunkHeader + plan.bin_length;
  if (total > std::numeric_limits<uint32_t>::max()) {
    error = Format("the export would take %llu bytes, more than the 4 GiB a GLB file can hold",
                   static_cast<unsigned long long>(total));
    return false;
  }
  return true;
}

}  // namespace morvane
