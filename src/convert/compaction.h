#pragma once
#include "model/level_model.h"

namespace morvane {

// Merges the records that share a shader id into blocks of at most 65535 vertices, then
// releases the shader table's strings and the object table.
void CompactByTexture(LevelModel& m);

}  // namespace morvane
