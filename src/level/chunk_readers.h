#pragma once
// The readers that DecodeChunk dispatches to; each reads only through its payload's cursor.
#include <cstdint>

#include "model/level_model.h"
#include "platform/cursor.h"

namespace morvane {

int ReadVersion(LevelModel& m, uint32_t len, Cursor& file);
int ReadShaderTable(LevelModel& m, uint32_t len, Cursor& file);
int ReadLights(LevelModel& m, uint32_t len, Cursor& file);
int ReadCrowns(LevelModel& m, uint32_t len, Cursor& file);
int ReadVisuals(LevelModel& m, uint32_t len, Cursor& file);
int ReadVertexBuffers(LevelModel& m, Cursor& file);
int ReadIndexBuffers(LevelModel& m, Cursor& file);
int ReadSwiBuffers(LevelModel& m, Cursor& file);

// Cuts the index list of every record that names an SWI entry down to that entry's window.
void ApplySwiTable(LevelModel& m);

}  // namespace morvane
