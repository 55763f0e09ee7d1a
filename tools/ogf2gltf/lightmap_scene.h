#pragma once
// The lightmap children apart from the surfaces: their mesh is the document's second, held by a
// node "lightmaps" in a second scene of that name, so that the default scene shows each surface
// once (the copies lie just above their surfaces, and shown with them they would flicker).
#include "ogf2gltf/gltf_export.h"
#include "ogf2gltf/json_writer.h"

namespace morvane {

bool HasLightmaps(const GltfPlan& plan);

// After the first node, and after the first scene: nothing when there are no lightmap children.
void WriteLightmapNode(JsonWriter& w, const GltfPlan& plan);
void WriteLightmapScene(JsonWriter& w, const GltfPlan& plan);

}  // namespace morvane
