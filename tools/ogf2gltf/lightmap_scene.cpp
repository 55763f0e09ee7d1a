/*
 * Writes the node and the scene that show the lightmap primitives apart from the rest, or nothing
 * when the plan has none, so both stay in step.
 */
#include "ogf2gltf/lightmap_scene.h"

namespace morvane {

namespace {

constexpr const char* kLightmaps = "lightmaps";
// Positions in the document's arrays: one mesh and one node must be written before the lightmaps'
// own.
constexpr uint64_t kLightmapMesh = 1;
constexpr uint64_t kLightmapNode = 1;

}  // namespace

bool HasLightmaps(const GltfPlan& plan) {
  for (const GltfPrimitive& p : plan.primitives) {
    if (p.lightmap) return true;
  }
  return false;
}

void WriteLightmapNode(JsonWriter& w, const GltfPlan& plan) {
  if (!HasLightmaps(plan)) return;
  BeginObject(w);
  Key(w, "mesh");
  Number(w, kLightmapMesh);
  Key(w, "name");
  String(w, kLightmaps);
  EndObject(w);
}

void WriteLightmapScene(JsonWriter& w, const GltfPlan& plan) {
  if (!HasLightmaps(plan)) return;
  BeginObject(w);
  Key(w, "name");
  String(w, kLightmaps);
  Key(w, "nodes");
  BeginArray(w);
  Number(w, kLightmapNode);
  EndArray(w);
  EndObject(w);
}

}  // namespace morvane
