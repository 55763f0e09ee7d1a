/*
 * Carries textures from a loaded set into the export plan, its JSON and its binary chunk.
 * MaterialImage adds an image to the plan the first time a material needs it, PlaceImages then
 * fixes the offsets, and the writers follow. The order of plan.images ties them together: views,
 * images, textures and bytes all go out in that order, so it must not change once a material has
 * taken an index.
 */
#include "ogf2gltf/gltf_images.h"

#include <set>

#include "texture/lightmap_children.h"

namespace morvane {

namespace {

// Rounds up: 5 becomes 8, and 8 stays 8.
uint64_t Align4(uint64_t n) {
  return (n + 3) / 4 * 4;
}

}  // namespace

std::vector<std::string> ExportedTextureNames(const OgfView& view, bool lightmaps) {
  std::vector<bool> lightmap = FindLightmapChildren(view);
  std::vector<std::string> names;
  std::set<std::string_view> seen;
  for (size_t k = 0; k < view.children.size(); ++k) {
    const OgfChildView& c = view.children[k];
    // Without a vertex or a whole triangle a child draws nothing, so its texture is not asked for.
    if (c.present_vertices() == 0 || c.present_indices() < 3) continue;
    if (lightmap[k] && !lightmaps) continue;
    if (seen.insert(c.texture).second) names.emplace_back(c.texture);
  }
  return names;
}

GltfMaterialImage MaterialImage(GltfPlan& plan, std::string_view texture) {
  GltfMaterialImage m;
  if (!plan.textures) return m;
  const TextureSet& set = *plan.textures;
  // The first call fills the map with -1, meaning not yet in the plan; later calls find the size
  // right and keep the entries.
  if (plan.image_of_source.size() != set.images.size()) {
    plan.image_of_source.assign(set.images.size(), -1);
  }
  for (const TextureEntry& e : set.entries) {
    if (e.name != texture || e.state != TextureState::kFound) continue;
    int64_t& image = plan.image_of_source[e.image];
    // Names that lead to the same file share one image. If two entries both have source 3, the
    // first sets image_of_source[3] through this reference and the second reuses it.
    if (image < 0) {
      image = static_cast<int64_t>(plan.images.size());
      GltfImage g;
      g.source = e.image;
      g.name = e.name;
      g.length = set.images[e.image].png.size();
      plan.images.push_back(g);
    }
    m.image = image;
    m.mask = set.images[e.image].alpha;
    break;
  }
  return m;
}

// Expects bin_length to cover the geometry already. From 100, a 10-byte image sits at 100 and the
// next at 112.
void PlaceImages(GltfPlan& plan) {
  for (GltfImage& g : plan.images) {
    g.offset = plan.bin_length;
    plan.bin_length = Align4(g.offset + g.length);
  }
}

void WriteMaterialImage(JsonWriter& w, const GltfMaterialImage& m) {
  if (m.image < 0) return;
  if (m.mask) {
    Key(w, "alphaCutoff");
    Number(w, 0.5f);
    Key(w, "alphaMode");
    String(w, "MASK");
  }
  Key(w, "pbrMetallicRoughness");
  BeginObject(w);
  Key(w, "baseColorTexture");
  BeginObject(w);
  Key(w, "index");
  Number(w, static_cast<uint64_t>(m.image));
  Key(w, "texCoord");
  Number(w, uint64_t{0});
  EndObject(w);
  // The game's surfaces are not metal; glTF's default of 1 would darken every one.
  Key(w, "metallicFactor");
  Number(w, 0.0f);
  EndObject(w);
}

void WriteImageViews(JsonWriter& w, const GltfPlan& plan) {
  for (const GltfImage& g : plan.images) {
    BeginObject(w);
    Key(w, "buffer");
    Number(w, uint64_t{0});
    Key(w, "byteLength");
    Number(w, g.length);
    Key(w, "byteOffset");
    Number(w, g.offset);
    EndObject(w);
  }
}

// Texture k shows image k, so a material's image index serves as its texture index too. With no
// images both keys are left out, as glTF forbids empty arrays.
void WriteImages(JsonWriter& w, const GltfPlan& plan, uint64_t first_view) {
  if (plan.images.empty()) return;
  Key(w, "images");
  BeginArray(w);
  for (size_t k = 0; k < plan.images.size(); ++k) {
    BeginObject(w);
    Key(w, "bufferView");
    Number(w, first_view + k);
    Key(w, "mimeType");
    String(w, "image/png");
    Key(w, "name");
    String(w, plan.images[k].name);
    EndObject(w);
  }
  EndArray(w);
  Key(w, "textures");
  BeginArray(w);
  for (size_t k = 0; k < plan.images.size(); ++k) {
    BeginObject(w);
    Key(w, "source");
    Number(w, uint64_t{k});
    EndObject(w);
  }
  EndArray(w);
}

void WriteImageBytes(OutputFile& out, const GltfPlan& plan) {
  static const uint8_t kZeros[4] = {};
  for (const GltfImage& g : plan.images) {
    const std::vector<uint8_t>& png = plan.textures->images[g.source].png;
    WriteBytes(out, png.data(), png.size());
    // The padding is 0 to 3 bytes, so four zeros are enough; it reproduces the gaps PlaceImages
    // counted.
    WriteBytes(out, kZeros, Align4(g.length) - g.length);
  }
}

}  // namespace morvane
