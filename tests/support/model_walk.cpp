/*
 * Parses a model file and turns the reader's findings into test expectations, checking the
 * children chunk's header directly in the bytes as well. The expectations do not stop the test, so
 * one walk can report several mismatches and still return the parsed file.
 */
#include "support/model_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::test {

namespace {

// Little-endian. The top byte is widened first, as 0x80 or more shifted by 24 would not fit an
// int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t{b.at(at + 3)} << 24;
}

}  // namespace

std::string Problems(const OgfFile& f) {
  std::string s;
  for (const OgfProblem& p : f.problems) s += std::to_string(p.offset) + ": " + p.text + "\n";
  return s;
}

OgfFile WalkModel(const std::vector<uint8_t>& bytes,
                  std::initializer_list<OgfProblemKind> allowed) {
  OgfFile f = ReadOgf(bytes.data(), bytes.size());
  EXPECT_TRUE(f.has_header && f.has_description && f.has_children);
  for (const OgfProblem& p : f.problems) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), p.kind), allowed.end()) << Problems(f);
  }
  // Header and description take 170 bytes; the children chunk's header follows them.
  EXPECT_GE(bytes.size(), 178u);
  if (bytes.size() >= 178) {
    EXPECT_EQ(Le32(bytes, 170), 9u) << "children chunk id";
    // The size counts the bytes after its own field: a file of 200 bytes must say 22.
    EXPECT_EQ(Le32(bytes, 174), bytes.size() - 178) << "children size";
  }
  for (const OgfChild& c : f.children) EXPECT_TRUE(c.complete) << "child " << c.chunk_id;
  return f;
}

}  // namespace morvane::test
