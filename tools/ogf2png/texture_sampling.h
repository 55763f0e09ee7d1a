#pragma once
// The textures of a picture, sampled at the nearest texel with the coordinates wrapped, as the
// game's repeating textures are.
#include <string>
#include <string_view>
#include <vector>

#include "ogf/ogf_view.h"
#include "texture/dds_reader.h"
#include "texture/texture_set.h"

namespace morvane {

// The textures found for the picture, read a few at a time while their faces are drawn, so that
// only those few are decoded at once.
struct PictureTextures {
  TextureSet* set = nullptr;  // found, not yet read
  unsigned threads = 1;       // images read at once, one a thread
};

// The texture names of the children drawn with textures (lightmap copies are not), each once.
std::vector<std::string> PictureTextureNames(const OgfView& view);

// The texel under (u, v): 0 to 1 spans the image once, from its top left; any other value wraps.
// Non-finite coordinates give the first texel.
const uint8_t* NearestTexel(const RgbaImage& image, float u, float v);

}  // namespace morvane
