#pragma once
// What both writers share around their children: where the model goes, its creation, its start
// (header, description, children chunk header), its ending, and how many encoded pieces may wait
// between the cores that encode them and the thread that writes them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ogf_write/chunk_writer.h"
#include "platform/file_input.h"
#include "platform/output_file.h"
#include "platform/trace.h"

namespace morvane {

// The model goes to `dest`, or into `memory` when it is set; never over one of `inputs`, the
// files the run read.
struct OgfTarget {
  std::string dest;
  float bbox[6] = {};  // the level's, from level.cform
  std::vector<uint8_t>* memory = nullptr;
  std::vector<FileId> inputs;
};

// The destination is created, or the failure is reported.
bool StartOgf(Trace& t, OutputFile& f, const OgfTarget& to);
// The model's start, for a children chunk of `children` bytes; false, with the error printed and
// the output dropped, when that chunk cannot be written.
bool PutOgfStart(Trace& t, OutputFile& f, const OgfTarget& to, uint64_t children);
// Encoded children on their way to the writing thread, and how many of them hold an index past
// their vertex count.
struct EncodedPiece {
  Bytes bytes;
  uint32_t past = 0;
};

// The file is put in place, or the failure is reported; then the children written with an index
// past their vertex count, when there are any, are a warning.
bool FinishOgf(Trace& t, OutputFile& f, uint32_t v_total, uint32_t i_total, uint32_t past);

// How many encoded pieces may wait to be written: enough to keep the writing thread busy, few
// enough that they take little memory beside the model's.
size_t PipelineWindow(unsigned threads, uint64_t total_bytes, size_t items);

}  // namespace morvane
