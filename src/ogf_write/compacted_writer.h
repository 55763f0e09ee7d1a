#pragma once
// The optimized conversion's writer: one child per merged block.
#include "model/compacted_model.h"
#include "model/options.h"
#include "ogf_write/model_output.h"
#include "platform/trace.h"

namespace morvane {

// Writes one child per merged block; false when the model could not be written.
bool WriteCompactedOgf(const CompactedModel& cm, const Options& opt, Trace& t, const OgfTarget& to);

}  // namespace morvane
