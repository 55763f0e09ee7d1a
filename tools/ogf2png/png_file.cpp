/*
 * Passes the picture's packed rows to the PNG writer as three channels, refusing an empty picture.
 */
#include "ogf2png/png_file.h"

#include "texture/png_writer.h"

namespace morvane {

bool EncodePng(const Picture& picture, std::vector<uint8_t>& png) {
  if (picture.size <= 0) return false;
  auto side = static_cast<uint32_t>(picture.size);
  return EncodePng(picture.rgb.data(), side, side, 3, png);
}

}  // namespace morvane
