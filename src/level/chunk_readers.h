#pragma once
// The readers that DecodeChunk dispatches to; each reads only through its payload's cursor.
#include <cstdint>

#include "model/level_model.h"
#include "platform/cursor.h"

namespace morvane {

void ReadVersion(LevelModel& m, uint32_t len, Cursor& file);
void ReadShaderTable(LevelModel& m, uint32_t len, Cursor& file);
void ReadLights(LevelModel& m, uint32_t len, Cursor& file);
void ReadCrowns(LevelModel& m, uint32_t len, Cursor& file);
void ReadVisuals(LevelModel& m, uint32_t len, Cursor& file);
void ReadVertexBuffers(LevelModel& m, Cursor& file);
void ReadIndexBuffers(LevelModel& m, Cursor& file);
void ReadSwiBuffers(LevelModel& m, Cursor& file);

// Cuts the index list of every record that names an SWI entry down to that entry's window.
void ApplySwiTable(LevelModel& m);

}  // namespace morvane
