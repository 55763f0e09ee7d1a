#pragma once
// A picture as a PNG file (8-bit RGB), through the texture library's writer.
#include <cstdint>
#include <vector>

#include "ogf2png/picture.h"

namespace morvane {

// False when the encoder fails (it never should on a well-formed picture).
bool EncodePng(const Picture& picture, std::vector<uint8_t>& png);

}  // namespace morvane
