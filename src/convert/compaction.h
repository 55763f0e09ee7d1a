#pragma once
#include "model/compacted_model.h"
#include "model/level_model.h"
#include "platform/trace.h"

namespace morvane {

// Merges the records that share a shader id into blocks of at most 65535 vertices, in the two
// traced passes. Each block takes its records' parts (their copies move out of the records),
// from which its child is encoded only as it is written, so that no merged copy is ever made.
CompactedModel CompactByTexture(LevelModel& m, Trace& t);

// The vertices that the merged blocks would hold in all.
uint64_t MergedVertexCount(const LevelModel& m);

}  // namespace morvane
