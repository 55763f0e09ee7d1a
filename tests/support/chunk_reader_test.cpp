/*
 * Decodes one chunk at a time and hands back the text it printed. All cases of a test share one
 * growing trace, so each decode notes the trace's length first and returns only what was added.
 */
#include "support/chunk_reader_test.h"

#include "level/decode_chunk.h"
#include "model/level_format.h"
#include "support/exact_bytes.h"
#include "support/model_records.h"
#include "support/trace_lines.h"

namespace morvane::test {

void ChunkReaderTest::Reset() {
  m_ = LevelModel{};
  opt_ = Options{};
  sink_ = Trace{};
  // The new Trace has no stream yet, so it is pointed at trace_ again; trace_ itself is not
  // emptied and keeps the text of earlier cases.
  sink_.out = trace_.out();
  sink_.key_wait = false;
  sink_.dump = true;
  state_ = LoadState{};
  state_.MarkRead(kChunkVisuals);
}

void ChunkReaderTest::Convert(bool no_lods_fake) {
  opt_.convert = true;
  opt_.no_lods_fake = no_lods_fake;
  sink_.dump = false;
  ReserveObjectTable(m_);
}

void ChunkReaderTest::Converting(bool convert) {
  opt_.convert = convert;
  sink_.dump = !convert;
}

std::string ChunkReaderTest::Decode(uint32_t lev_blk, const std::vector<uint8_t>& payload,
                                    int* result) {
  size_t from = trace_.Size();
  {
    ExactBytes bytes(payload);
    Cursor file = bytes.cursor();
    int r = DecodeChunk(c_, lev_blk, static_cast<uint32_t>(payload.size()), file);
    if (result) *result = r;
    EXPECT_EQ(file.left(), 0u) << "the call did not end at the payload's end";
    // Must stay inside this block: the payload's heap copy is freed at the closing brace.
    WhilePayloadLives();
  }
  return trace_.Since(from);
}

std::string ChunkReaderTest::ReaderLines(uint32_t lev_blk, const std::vector<uint8_t>& payload) {
  std::string trace = Decode(lev_blk, payload);
  const std::string entry = DecodeEntryLine(lev_blk, payload.size());
  EXPECT_EQ(trace.substr(0, entry.size()), entry);
  // A failed EXPECT_EQ does not stop the test, so a trace shorter than the entry line still gets
  // here; min keeps substr from throwing.
  return trace.substr(std::min(trace.size(), entry.size()));
}

}  // namespace morvane::test
