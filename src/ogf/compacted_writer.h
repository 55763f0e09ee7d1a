#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/level_model.h"
#include "platform/file_input.h"

namespace morvane {

// Writes one child per merged block to `dest`, or into `memory` when it is set; never over one
// of the `inputs` that the run read.
bool WriteCompactedOgf(LevelModel& m, const std::string& dest, const float level_bbox[6],
                       std::vector<uint8_t>* memory, const std::vector<FileId>& inputs = {});

}  // namespace morvane
