#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/level_model.h"

namespace morvane {

// Writes one child per merged block to `dest`, or into `memory` when it is set.
bool WriteCompactedOgf(LevelModel& m, const std::string& dest, const float level_bbox[6],
                       std::vector<uint8_t>* memory);

}  // namespace morvane
