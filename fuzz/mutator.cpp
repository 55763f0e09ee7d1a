/*
 * Takes a fuzz input apart into its files, changes one of them in one place and joins them again
 * into the caller's buffer. MutateStructure parses the level files into nodes and draws one;
 * MutateNode drops, repeats or rewrites it, with ReplaceRange keeping the sizes around it right.
 * Node offsets fit only the bytes they were parsed from, so each call parses afresh and makes one
 * structural change.
 */
#include "mutator.h"

#include <vector>

#include "container.h"
#include "level_layout.h"

namespace morvane::fuzz {

namespace {

// A negative delta works by unsigned wraparound: 5 plus 0xffffffff is 4, and a count of 0 lowered
// by one becomes 0xffffffff.
void AddU32(std::vector<uint8_t>& b, size_t at, int64_t delta) {
  uint32_t v = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
               uint32_t{b[at + 3]} << 24;
  v = static_cast<uint32_t>(v + static_cast<uint32_t>(delta));
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

bool HasListCount(NodeKind k) {
  return k == NodeKind::kVertexBlock || k == NodeKind::kIndexBlock || k == NodeKind::kSwiBlock;
}

// Changes, drops or repeats node `idx` of `file`, growing it by at most `spare` bytes.
void MutateNode(std::vector<uint8_t>& file, const std::vector<Node>& nodes, int idx, size_t spare,
                std::minstd_rand& rng, ByteMutator mutate) {
  const Node& n = nodes[idx];
  // 0 drops and 1 repeats; the rest rewrite the bytes, as do a 0 for a top-level item and a 1 for
  // an item larger than spare.
  unsigned op = rng() % 8;
  if (IsItem(n.kind) && op == 0 && n.parent >= 0) {
    ReplaceRange(file, nodes, n.parent, n.begin, n.end, {});
    // Half the time the list's count is left disagreeing with its items. The parent's begin is
    // still valid, as the edit lies behind it.
    if (HasListCount(n.kind) && rng() % 2) AddU32(file, nodes[n.parent].begin, -1);
  } else if (IsItem(n.kind) && op == 1 && n.end - n.begin <= spare) {
    std::vector<uint8_t> copy(file.begin() + static_cast<std::ptrdiff_t>(n.begin),
                              file.begin() + static_cast<std::ptrdiff_t>(n.end));
    if (n.parent >= 0) {
      // Inserts at an empty range owned by the parent, so the sizes around the item grow but its
      // own does not.
      ReplaceRange(file, nodes, n.parent, n.end, n.end, copy);
      if (HasListCount(n.kind) && rng() % 2) AddU32(file, nodes[n.parent].begin, 1);
    } else {
      file.insert(file.begin() + static_cast<std::ptrdiff_t>(n.end), copy.begin(), copy.end());
    }
  } else {
    size_t len = n.end - n.begin;
    size_t room = len + spare;
    if (room == 0) return;
    std::vector<uint8_t> bytes(room);
    std::copy(file.begin() + static_cast<std::ptrdiff_t>(n.begin),
              file.begin() + static_cast<std::ptrdiff_t>(n.end), bytes.begin());
    bytes.resize(mutate(bytes.data(), len, room));
    ReplaceRange(file, nodes, idx, n.begin, n.end, bytes);
    if (n.count_field != kNoField && rng() % 2) {
      // Rounds down: 100 bytes at a stride of 32 count as 3.
      SetU32(file, n.count_field, static_cast<uint32_t>(bytes.size() / n.stride));
    }
  }
}

}  // namespace

size_t MutateStructure(uint8_t* data, size_t size, size_t max_size, std::minstd_rand& rng,
                       ByteMutator mutate) {
  if (size < kHeadSize) return 0;
  FuzzInput in = SplitInput(data, size);
  std::optional<std::vector<uint8_t>>* files[3] = {&in.files.level, &in.files.geom,
                                                   &in.files.cform};
  std::vector<Node> parsed[2];
  int32_t version = 0;
  // The level file must come first: its parse sets the version that the second one reads.
  for (int k = 0; k < 2; ++k) {
    if (*files[k]) parsed[k] = ParseLevelFile(**files[k], version);
  }
  size_t total = parsed[0].size() + parsed[1].size();
  bool cform = *files[2] && !(*files[2])->empty();
  if (total == 0 && !cform) return 0;
  // The cform header gets a turn now and then; the level files take the rest.
  if (total == 0 || (cform && rng() % 16 == 0)) {
    std::vector<uint8_t>& f = **files[2];
    size_t len = f.size();
    size_t room = len + (max_size - size);
    f.resize(room);
    f.resize(mutate(f.data(), len, room));
  } else {
    // The pick runs through both node lists end to end: with 10 nodes in the first, 12 is node 2
    // of the second.
    size_t pick = rng() % total;
    int fi = pick < parsed[0].size() ? 0 : 1;
    MutateNode(**files[fi], parsed[fi], static_cast<int>(fi == 0 ? pick : pick - parsed[0].size()),
               max_size - size, rng, mutate);
  }
  std::vector<uint8_t> out = JoinInput(in);
  // Checked before the copy, which would otherwise run past the caller's buffer.
  if (out.size() > max_size) return 0;
  std::copy(out.begin(), out.end(), data);
  return out.size();
}

}  // namespace morvane::fuzz
