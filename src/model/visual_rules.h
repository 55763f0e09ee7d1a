#pragma once
// Which visuals become records, which are trees, and which textures are stand-ins: the rules
// that the readers and both writers share, written once.
#include <cstdint>
#include <string_view>

#include "model/level_format.h"

namespace morvane {

// Trees are moved into place by their transform, and dropped with no_lods_fake.
inline bool IsTreeVisual(uint8_t type) {
  return type == kVisualTree || type == kVisualTreeSwi;
}

// The visuals whose geometry the conversion keeps as records of the object table.
inline bool IsKeptVisual(uint8_t type, bool no_lods_fake) {
  return type == kVisualMesh || type == kVisualProgressive || (IsTreeVisual(type) && !no_lods_fake);
}

// Textures named so are stand-ins that no_lods_fake leaves out of the model.
inline bool IsPropFake(std::string_view texture) {
  return texture.find("prop_fake") != std::string_view::npos;
}

}  // namespace morvane
