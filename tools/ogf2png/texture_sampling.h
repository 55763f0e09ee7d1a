#pragma once
// The textures of a picture: each child's decoded image by its texture name, sampled at the
// nearest texel with the coordinates wrapped, as the game's repeating textures are.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ogf/ogf_view.h"
#include "texture/dds_reader.h"

namespace morvane {

struct PictureTextures {
  std::map<std::string, const RgbaImage*, std::less<>> by_name;
  bool skip_lightmaps = true;  // lightmap copies would cover the surfaces' textures
};

// The texture names of the children drawn with textures (lightmap copies are not), each once.
std::vector<std::string> PictureTextureNames(const OgfView& view);

// The texel under (u, v): 0 to 1 spans the image once, from its top left; any other value wraps.
// Non-finite coordinates give the first texel.
const uint8_t* NearestTexel(const RgbaImage& image, float u, float v);

}  // namespace morvane
