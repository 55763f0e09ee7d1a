#pragma once
// The normal conversion's writer: one child per written record, and one more per lightmap.
#include <cstdint>
#include <vector>

#include "model/level_model.h"
#include "model/options.h"
#include "ogf_write/model_output.h"
#include "platform/trace.h"

namespace morvane {

// What the conversion still does to a record's vertices, as decoded, before they are encoded;
// it is run on whichever core encodes the record.
using RecordPass = void (*)(const ObjRecord& rec, std::vector<LevVertex>& verts,
                            const std::vector<uint16_t>& inds);

// Writes the model of the bound records; `before_encode` runs on each record's vertices first.
// False when the model could not be written.
bool WriteOgf(const LevelModel& m, const Options& opt, Trace& t, const OgfTarget& to,
              RecordPass before_encode = nullptr);

// The size of the children chunk that WriteOgf would write for the bound records.
uint64_t ChildrenSize(const LevelModel& m, const Options& opt);

}  // namespace morvane
