#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/level_model.h"
#include "platform/output_file.h"

namespace morvane {

// Writes one child per textured record (and one per lightmap) to `dest`, or into `memory` when
// it is set. False when the file could not be written, or `dest` is one of the `inputs` that
// the run read.
// What the conversion still does to a record's vertices, as decoded, before they are written; it
// is run on whichever core encodes the record.
using RecordPass = void (*)(const ObjRecord& rec, std::vector<LevVertex>& verts,
                            const std::vector<uint16_t>& inds);

bool WriteOgf(LevelModel& m, const std::string& dest, const float level_bbox[6],
              std::vector<uint8_t>* memory, const std::vector<FileId>& inputs = {},
              RecordPass pass = nullptr);

// The size of the children chunk that WriteOgf would write for the bound records.
uint64_t ChildrenSize(const LevelModel& m);

// How many encoded pieces may wait to be written: enough to keep the writing thread busy, few
// enough that they take little memory beside the model's.
size_t PipelineWindow(unsigned threads, uint64_t total_bytes, size_t items);

// The shared start of both writers: the destination is created, or the failure is reported.
bool StartOgf(LevelModel& m, OutputFile& f, const std::string& dest, std::vector<uint8_t>* memory,
              const std::vector<FileId>& inputs);
// The shared ending of both writers: the file is put in place, or the failure is reported.
bool FinishOgf(LevelModel& m, OutputFile& f, uint32_t v_total, uint32_t i_total);

}  // namespace morvane
