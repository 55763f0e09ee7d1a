// Damaged copies of the sample levels, in every mode: every prefix of every file, the file cut at
// and around every chunk, object, sub-chunk and block boundary, each chunk dropped, and seeded
// random byte and size-field corruptions. Each run must end within a time bound, without a
// sanitizer report, with status 0 when its trace holds no warning line and 2 when it holds one,
// and a model it writes must be complete. Every third run writes a real file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "container.h"
#include "corpus_levels.h"
#include "harness.h"
#include "level_layout.h"

namespace morvane::fuzz {
namespace {

constexpr double kRunCeiling = 5.0;  // seconds; the largest sample takes milliseconds
// Files up to this size are cut at every length in modes 8 and 0; longer ones at every
// structural boundary and with a stride that gives about this many cuts.
constexpr size_t kPrefixCuts = 3072;
// The other modes take every this-many-th cut, and every boundary.
constexpr size_t kOtherModeStride = 23;
constexpr int kByteCorruptions = 60;
constexpr int kFieldCorruptions = 60;

const char* const kFileNames[3] = {"level", "level.geom", "level.cform"};

std::optional<std::vector<uint8_t>>& File(MemoryLevel& l, int k) {
  return k == 0 ? l.level : k == 1 ? l.geom : l.cform;
}

// The level with file k replaced by `bytes` in a block of exactly their length.
MemoryLevel With(const MemoryLevel& base, int k, const std::vector<uint8_t>& bytes, size_t len) {
  MemoryLevel l = base;
  File(l, k).emplace(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
  return l;
}

FuzzInput LoadLevel(const std::string& name) {
  if (name == "demo") return ReadLevelFolder(MORVANE_SOURCE_DIR "/samples/demo", 0);
  for (NamedInput& n : CorpusLevels()) {
    if (n.name == name) return std::move(n.input);
  }
  ADD_FAILURE() << "no level " << name;
  return {};
}

// The structure of the level's two chunked files, parsed in load order.
std::vector<Node> Layout(const MemoryLevel& l, int k) {
  int32_t version = 0;
  std::vector<Node> nodes;
  if (l.level) nodes = ParseLevelFile(*l.level, version);
  if (k == 1 && l.geom) nodes = ParseLevelFile(*l.geom, version);
  return k == 2 ? std::vector<Node>{} : nodes;
}

class Sweep : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    level_ = LoadLevel(GetParam()).files;
    ASSERT_TRUE(level_.level) << GetParam();
  }
  void TearDown() override {
    std::printf("[ sweep ] %s: %zu runs, slowest %.3f s (%s)\n", GetParam(), runs_, slowest_,
                slowest_what_.c_str());
  }

  void Check(const MemoryLevel& l, int mode, const std::string& what) {
    RunCheck rc = CheckRun(l, mode, runs_ % 3 == 0 ? Output::kFile : Output::kMemory);
    ++runs_;
    if (rc.seconds > slowest_) {
      slowest_ = rc.seconds;
      slowest_what_ = what + ", mode " + std::to_string(mode);
    }
    ASSERT_EQ(rc.problem, "") << what;
    ASSERT_LT(rc.seconds, kRunCeiling)
        << what << ": mode " << mode << " took " << rc.seconds << " s";
  }

  void AllModes(const MemoryLevel& l, const std::string& what) {
    for (int mode : kAllModes) {
      Check(l, mode, what);
      if (HasFatalFailure()) return;
    }
  }

  // Structural boundaries of file k: where its items (chunks, objects, sub-chunks, blocks) begin
  // and end, and with `near`, also every other part's ends and the bytes on either side.
  std::set<size_t> Boundaries(int k, bool near) {
    std::set<size_t> cuts;
    size_t size = File(level_, k)->size();
    for (const Node& n : Layout(level_, k)) {
      if (!near && !IsItem(n.kind)) continue;
      for (size_t at : {n.begin, n.end}) {
        if (!near) {
          cuts.insert(at);
          continue;
        }
        for (size_t c : {at - 1, at, at + 1}) {
          if (c <= size) cuts.insert(c);
        }
      }
    }
    return cuts;
  }

  MemoryLevel level_;
  size_t runs_ = 0;
  double slowest_ = 0;
  std::string slowest_what_;
};

TEST_P(Sweep, EveryPrefix) {
  for (int k = 0; k < 3; ++k) {
    if (!File(level_, k)) continue;
    const std::vector<uint8_t> bytes = *File(level_, k);
    std::set<size_t> boundaries = Boundaries(k, false);
    size_t stride = (bytes.size() + kPrefixCuts - 1) / kPrefixCuts;
    if (stride == 0) stride = 1;
    std::set<size_t> cuts = Boundaries(k, true);
    for (size_t len = 0; len <= bytes.size(); len += stride) cuts.insert(len);
    cuts.insert(bytes.size());
    size_t n = 0;
    for (size_t len : cuts) {
      MemoryLevel l = With(level_, k, bytes, len);
      std::string what = std::string(kFileNames[k]) + " cut to " + std::to_string(len) + " bytes";
      if (n++ % kOtherModeStride == 0 || boundaries.count(len)) {
        AllModes(l, what);
      } else {
        Check(l, 8, what);
        if (!HasFatalFailure()) Check(l, 0, what);
      }
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(Sweep, EveryChunkDroppedOrRepeated) {
  for (int k = 0; k < 2; ++k) {
    if (!File(level_, k)) continue;
    const std::vector<uint8_t>& bytes = *File(level_, k);
    std::vector<Node> nodes = Layout(level_, k);
    for (size_t i = 0; i < nodes.size(); ++i) {
      const Node& n = nodes[i];
      if (!IsItem(n.kind)) continue;
      std::vector<uint8_t> dropped = bytes;
      ReplaceRange(dropped, nodes, n.parent, n.begin, n.end, {});
      std::vector<uint8_t> repeated = bytes;
      std::vector<uint8_t> copy(bytes.begin() + static_cast<std::ptrdiff_t>(n.begin),
                                bytes.begin() + static_cast<std::ptrdiff_t>(n.end));
      ReplaceRange(repeated, nodes, n.parent, n.end, n.end, copy);
      std::string where = std::string(kFileNames[k]) + " bytes " + std::to_string(n.begin) + ".." +
                          std::to_string(n.end);
      // Objects and sub-chunks are many; chunks and blocks go through every mode.
      bool every_mode = n.kind == NodeKind::kChunk || n.kind == NodeKind::kVertexBlock ||
                        n.kind == NodeKind::kIndexBlock || i % kOtherModeStride == 0;
      for (const auto& [bytes_now, what] :
           {std::pair{&dropped, where + " dropped"}, std::pair{&repeated, where + " repeated"}}) {
        MemoryLevel l = With(level_, k, *bytes_now, bytes_now->size());
        if (every_mode) {
          AllModes(l, what);
        } else {
          Check(l, 8, what);
          if (!HasFatalFailure()) Check(l, 1 + static_cast<int>(i % 7), what);
        }
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_P(Sweep, SeededCorruptions) {
  std::mt19937 rng(20110601);
  for (int k = 0; k < 3; ++k) {
    if (!File(level_, k) || File(level_, k)->empty()) continue;
    const std::vector<uint8_t>& bytes = *File(level_, k);
    for (int t = 0; t < kByteCorruptions; ++t) {
      std::vector<uint8_t> b = bytes;
      int count = 1 + static_cast<int>(rng() % 4);
      std::string what = std::string(kFileNames[k]) + " bytes";
      for (int c = 0; c < count; ++c) {
        size_t at = rng() % b.size();
        b[at] = static_cast<uint8_t>(rng());
        what.append(" ").append(std::to_string(at)).append("=").append(std::to_string(b[at]));
      }
      AllModes(With(level_, k, b, b.size()), what);
      if (HasFatalFailure()) return;
    }
    // Every u32 that counts bytes or elements, and the counts at the start of a chunk's payload.
    std::vector<size_t> fields;
    for (const Node& n : Layout(level_, k)) {
      if (n.size_field != kNoField) fields.push_back(n.size_field);
      if (n.count_field != kNoField) fields.push_back(n.count_field);
      if (n.kind == NodeKind::kPayload && n.end - n.begin >= 4) fields.push_back(n.begin);
    }
    if (fields.empty()) continue;
    for (int t = 0; t < kFieldCorruptions; ++t) {
      std::vector<uint8_t> b = bytes;
      size_t at = fields[rng() % fields.size()];
      uint32_t old = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                     uint32_t{b[at + 3]} << 24;
      const uint32_t choices[] = {0u,          1u,      old - 1,     old + 1,
                                  old * 2,     old + 8, 0x7FFFFFFFu, 0x80000000u,
                                  0xFFFFFFFFu, 0xFFFFu, 0x10000u,    static_cast<uint32_t>(rng())};
      uint32_t v = choices[rng() % std::size(choices)];
      for (int c = 0; c < 4; ++c) b[at + c] = static_cast<uint8_t>(v >> (8 * c));
      AllModes(With(level_, k, b, b.size()), std::string(kFileNames[k]) + " field at " +
                                                 std::to_string(at) + " = " + std::to_string(v));
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Sweep,
                         ::testing::Values("demo", "everything_v14_mode0", "old_v12_swi_first",
                                           "declarations", "odd_objects"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace morvane::fuzz
