#pragma once
#include "model/level_model.h"

namespace morvane {

// Merges the records that share a shader id into blocks of at most 65535 vertices, then
// releases the shader table's strings and the object table. False, with nothing done, when the
// blocks' vertices would not fit in a model file (4 GiB).
bool CompactByTexture(LevelModel& m);

}  // namespace morvane
