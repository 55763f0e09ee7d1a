#pragma once
#include "model/level_model.h"
#include "model/options.h"
#include "platform/trace.h"

namespace morvane {

// Gives each record its own copies of the names its shader id selects, lists the records and
// counts the textured ones.
void BindTextures(LevelModel& m, const Options& opt, Trace& t);

// The shader id names an entry of the shader table that has a shader and a texture name.
bool HasNames(const LevelModel& m, uint32_t sh_id);

}  // namespace morvane
