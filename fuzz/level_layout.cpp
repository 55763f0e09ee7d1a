/*
 * Maps the bytes of a level file to a flat list of nodes, each with its range and the index of its
 * parent, so that an edit can keep the sizes around it in step. ParseLevelFile() walks the chunks
 * and hands known payloads to the Parser methods, which cut stated lengths to the bytes present.
 * ReplaceRange() follows the parent links to adjust the enclosing size fields. Its edit can leave
 * the stored offsets out of date, so parse again before relying on them.
 */
#include "level_layout.h"

#include <algorithm>

#include "model/level_format.h"
#include "vertex/element_types.h"

namespace morvane::fuzz {

namespace {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

struct Parser {
  const std::vector<uint8_t>& b;
  std::vector<Node> nodes;

  // Returns an index, since a reference would not survive the vector growing.
  int Add(NodeKind kind, size_t begin, size_t end, int parent, size_t size_field) {
    nodes.push_back(Node{kind, begin, end, parent, size_field});
    return static_cast<int>(nodes.size() - 1);
  }

  // A sized item: header (id, size) then payload, cut at `end`.
  size_t Item(NodeKind whole, NodeKind body, size_t at, size_t end, int parent, int& body_node) {
    // Needs at least eight bytes before `end`. A stated size of 900 in a 20-byte file stops at 8 +
    // min(900, 12) = 20. The size field is recorded on the body, so replacing a whole item with
    // its parent as owner leaves the item's own size alone.
    size_t size = U32At(b, at + 4);
    size_t stop = at + 8 + std::min(size, end - at - 8);
    int w = Add(whole, at, stop, parent, kNoField);
    body_node = Add(body, at + 8, stop, w, at + 4);
    return stop;
  }

  void SubChunks(size_t at, size_t end, int parent, int depth) {
    while (end - at >= 8) {
      uint32_t id = U32At(b, at);
      int payload;
      size_t next = Item(NodeKind::kSubChunk, NodeKind::kSubPayload, at, end, parent, payload);
      // The depth limit bounds the recursion on nested input: calls go from depth 0 to 4 at most.
      if (id == OGF4_FASTPATH && depth < 4) SubChunks(at + 8, next, payload, depth + 1);
      at = next;
    }
  }

  void Visuals(size_t at, size_t end, int parent) {
    while (end - at >= 8) {
      int body;
      size_t next = Item(NodeKind::kObject, NodeKind::kObjectBody, at, end, parent, body);
      SubChunks(at + 8, next, body, 0);
      at = next;
    }
  }

  void VertexBuffers(size_t at, size_t end, int parent) {
    if (end - at < 4) return;
    uint32_t blocks = U32At(b, at);
    at += 4;
    for (uint32_t k = 0; k < blocks && end - at >= 8; ++k) {
      size_t first = at;
      uint32_t stride = 0, elements = 0;
      bool ended = false;
      while (end - at >= 8) {
        uint16_t stream = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
        uint8_t type = b[at + 4];
        at += 8;
        if (stream == kDeclarationEnd) {
          ended = true;
          break;
        }
        if (elements++ < kMaxElements) stride += ElementRow(type).size;
      }
      int block = Add(NodeKind::kVertexBlock, first, at, parent, kNoField);
      Add(NodeKind::kDeclaration, first, at, block, kNoField);
      // Without the end marker or a count, the start of the next block is unknown, so the walk
      // stops here.
      if (!ended || end - at < 4) return;
      uint64_t count = U32At(b, at);
      size_t data = at + 4;
      // The product is taken in 64 bits; in 32 bits a count of 0x80000000 with a stride of 32
      // would wrap to 0.
      size_t stop = data + static_cast<size_t>(std::min<uint64_t>(count * stride, end - data));
      nodes[block].end = stop;
      int d = Add(NodeKind::kVertexData, data, stop, block, kNoField);
      // A zero stride ties no bytes to the count, so the count field is left unset.
      if (stride != 0) {
        nodes[d].count_field = at;
        nodes[d].stride = stride;
      }
      at = stop;
    }
  }

  void IndexBuffers(size_t at, size_t end, int parent) {
    if (end - at < 4) return;
    uint32_t blocks = U32At(b, at);
    at += 4;
    for (uint32_t k = 0; k < blocks && end - at >= 4; ++k) {
      uint64_t count = U32At(b, at);
      size_t stop = at + 4 + static_cast<size_t>(std::min<uint64_t>(count * 2, end - at - 4));
      int block = Add(NodeKind::kIndexBlock, at, stop, parent, kNoField);
      int d = Add(NodeKind::kIndexData, at + 4, stop, block, kNoField);
      nodes[d].count_field = at;
      nodes[d].stride = 2;
      at = stop;
    }
  }

  void SwiBuffers(size_t at, size_t end, int parent) {
    if (end - at < 4) return;
    uint32_t blocks = U32At(b, at);
    at += 4;
    for (uint32_t k = 0; k < blocks && end - at >= 28; ++k) {
      // A zero count is read as one record, so a block has at least 20 + 8 = 28 bytes, as the loop
      // condition asks. Three records make 44.
      uint64_t records = std::max<uint32_t>(U32At(b, at + 16), 1);
      size_t stop = at + static_cast<size_t>(std::min<uint64_t>(20 + 8 * records, end - at));
      Add(NodeKind::kSwiBlock, at, stop, parent, kNoField);
      at = stop;
    }
  }
};

}  // namespace

bool IsItem(NodeKind kind) {
  switch (kind) {
    case NodeKind::kChunk:
    case NodeKind::kObject:
    case NodeKind::kSubChunk:
    case NodeKind::kVertexBlock:
    case NodeKind::kIndexBlock:
    case NodeKind::kSwiBlock:
      return true;
    default:
      return false;
  }
}

void ReplaceRange(std::vector<uint8_t>& file, const std::vector<Node>& nodes, int owner,
                  size_t begin, size_t end, const std::vector<uint8_t>& with) {
  // Unsigned wraparound lets the change be negative: 4 bytes in place of 10 give 0xFFFFFFFA, and a
  // size of 100 becomes 94. Sizes are patched before the bytes move, while the offsets still hold.
  uint32_t delta = static_cast<uint32_t>(with.size()) - static_cast<uint32_t>(end - begin);
  for (int n = owner; n >= 0; n = nodes[n].parent) {
    size_t at = nodes[n].size_field;
    if (at == kNoField) continue;
    uint32_t v = U32At(file, at) + delta;
    for (int k = 0; k < 4; ++k) file[at + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(begin),
             file.begin() + static_cast<std::ptrdiff_t>(end));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(begin), with.begin(), with.end());
}

std::vector<Node> ParseLevelFile(const std::vector<uint8_t>& bytes, int32_t& version) {
  Parser p{bytes, {}};
  size_t at = 0, end = bytes.size();
  while (end - at >= 8) {
    uint32_t id = U32At(bytes, at);
    int payload;
    size_t next = p.Item(NodeKind::kChunk, NodeKind::kPayload, at, end, -1, payload);
    size_t body = at + 8;
    uint32_t type = id & 0xFFFF;
    if ((id >> 16) == kCompressedChunk) type = kChunkSkipped;
    // `version` is the caller's value until a version chunk in this file changes it, so a file
    // without one is read by the version passed in.
    if (version >= kFirstSwappedVersion && version <= kLastSwappedVersion &&
        (type == kChunkVertexBuffers || type == kChunkIndexBuffers)) {
      // Exclusive or with both types turns either one into the other.
      type ^= kChunkVertexBuffers ^ kChunkIndexBuffers;
    }
    switch (type) {
      case kChunkVersion:
        if (next - body >= 4) version = static_cast<int32_t>(U32At(bytes, body));
        break;
      case kChunkShaders:
        if (next - body > 4) p.Add(NodeKind::kShaderArea, body + 4, next, payload, kNoField);
        break;
      case kChunkVisuals:
        p.Visuals(body, next, payload);
        break;
      case kChunkVertexBuffers:
        p.VertexBuffers(body, next, payload);
        break;
      case kChunkIndexBuffers:
        p.IndexBuffers(body, next, payload);
        break;
      case kChunkSwiBuffers:
        p.SwiBuffers(body, next, payload);
        break;
      default:
        break;
    }
    at = next;
  }
  // `nodes` is a member of `p`, so without the move it would be copied.
  return std::move(p.nodes);
}

}  // namespace morvane::fuzz
