#pragma once
// The fixture of the chunk readers' tests: a model whose trace stays in memory, fed one chunk at a
// time through DecodeChunk, as the chunk loop feeds it, from a payload of exactly its length.
//
//   class Visuals : public ChunkReaderTest {};
//   TEST_F(Visuals, ...) {
//     Convert();
//     EXPECT_EQ(ReaderLines(3, payload), "...");   // after the entry line, which is checked
//     EXPECT_EQ(m_.obj_count, 1);
//   }
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "level/chunk_context.h"
#include "model/level_model.h"
#include "support/trace_capture.h"

namespace morvane::test {

class ChunkReaderTest : public ::testing::Test {
 protected:
  ChunkReaderTest() { Reset(); }

  // A fresh model in dump mode, for the next case of a table.
  void Reset();
  // Conversion mode, with the object table reserved for the records a test adds by hand.
  void Convert(bool no_lods_fake = false);
  // Converting or dumping, with the table left as it is.
  void Converting(bool convert);

  // Feeds the payload to DecodeChunk as chunk `lev_blk` and returns everything it printed, its
  // entry line first; the call must end at the payload's end. `result` takes DecodeChunk's.
  std::string Decode(uint32_t lev_blk, const std::vector<uint8_t>& payload, int* result = nullptr);
  // The lines after the entry line, which must be the right one.
  std::string ReaderLines(uint32_t lev_blk, const std::vector<uint8_t>& payload);

  // Called after DecodeChunk while the payload still exists, for whatever points into it.
  virtual void WhilePayloadLives() {}

  TraceCapture trace_;
  LevelModel m_;
  Options opt_;
  Trace sink_;
  LoadState state_;
  // What the readers are given; state_ starts as if a visuals chunk had been read, as the tests
  // add records by hand.
  ChunkContext c_{m_, opt_, sink_, state_};
};

}  // namespace morvane::test
