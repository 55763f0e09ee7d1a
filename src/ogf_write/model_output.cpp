#include "ogf_write/model_output.h"

#include <algorithm>

#include "ogf/ogf_format.h"
#include "ogf_write/chunk_writer.h"

namespace morvane {

bool StartOgf(Trace& t, OutputFile& f, const OgfTarget& to) {
  t.Line("creating '%s'\n", to.dest.c_str());
  if (CreateOutput(f, to.dest, to.memory, to.inputs)) return true;
  t.Line("ERR: cannot create '%s': %s.\n", to.dest.c_str(), OutputError(f).c_str());
  return false;
}

bool PutOgfStart(Trace& t, OutputFile& f, const OgfTarget& to, uint64_t children) {
  if (children > kOgfMaxChunkSize) {
    t.Line("ERR: the model for '%s' would exceed 4 GiB.\n", to.dest.c_str());
    DiscardOutput(f);
    return false;
  }
  Bytes start;
  PutModelStart(start, to.bbox, static_cast<uint32_t>(children));
  WriteBytes(f, start.data(), start.size());
  return true;
}

bool FinishOgf(Trace& t, OutputFile& f, uint32_t v_total, uint32_t i_total, uint32_t past) {
  if (!CommitOutput(f)) {
    t.Line("ERR: cannot write '%s': %s.\n", f.dest.c_str(), OutputError(f).c_str());
    return false;
  }
  t.Line("\nwriting '%s' [v %u, i %u] OK\n", f.dest.c_str(), v_total, i_total);
  if (past > 0) t.Warn("!!! %u children hold indices past their vertex count\n", past);
  return true;
}

size_t PipelineWindow(unsigned threads, uint64_t total_bytes, size_t items) {
  // Bytes waiting to be written are memory the model does not need: a few megabytes, or a
  // sixty-fourth of the model, are enough to keep the writing thread busy.
  uint64_t budget = std::max<uint64_t>(uint64_t{4} << 20, total_bytes / 64);
  uint64_t per_item = items ? total_bytes / items + 1 : 1;
  uint64_t window = std::clamp<uint64_t>(budget / per_item, 2, 4 * uint64_t{threads});
  return static_cast<size_t>(window);
}

}  // namespace morvane
