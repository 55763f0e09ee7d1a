#include "support/chunk_reader_test.h"

#include "level/decode_chunk.h"
#include "support/exact_bytes.h"
#include "support/model_records.h"
#include "support/trace_lines.h"

namespace morvane::test {

void ChunkReaderTest::Reset() {
  m_ = LevelModel{};
  m_.out = trace_.out();
  m_.key_wait = false;
}

void ChunkReaderTest::Convert(bool no_lods_fake) {
  m_.convert = true;
  m_.no_lods_fake = no_lods_fake;
  ReserveObjectTable(m_);
}

std::string ChunkReaderTest::Decode(uint32_t lev_blk, const std::vector<uint8_t>& payload,
                                    int* result) {
  size_t from = trace_.Size();
  {
    ExactBytes bytes(payload);
    Cursor file = bytes.cursor();
    int r = DecodeChunk(m_, lev_blk, static_cast<uint32_t>(payload.size()), file);
    if (result) *result = r;
    EXPECT_EQ(file.left(), 0u) << "the call did not end at the payload's end";
    WhilePayloadLives();
  }
  return trace_.Since(from);
}

std::string ChunkReaderTest::ReaderLines(uint32_t lev_blk, const std::vector<uint8_t>& payload) {
  std::string trace = Decode(lev_blk, payload);
  const std::string entry = DecodeEntryLine(lev_blk, payload.size());
  EXPECT_EQ(trace.substr(0, entry.size()), entry);
  return trace.substr(std::min(trace.size(), entry.size()));
}

}  // namespace morvane::test
