#pragma once
// Every warning of the trace goes through these two: each prints its line and marks the run,
// which then ends with status 2 instead of 0, so that a script can tell a damaged level from a
// clean one. The format's own warnings are followed by a key wait.
#include "model/level_model.h"
#include "platform/format.h"

namespace morvane {

MORVANE_PRINTF(2, 3) void Warn(LevelModel& m, const char* format, ...);
MORVANE_PRINTF(2, 3) void WarnAndWait(LevelModel& m, const char* format, ...);

}  // namespace morvane
