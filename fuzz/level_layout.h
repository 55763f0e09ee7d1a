#pragma once
// The structure of a level file as far as it can be parsed: the byte ranges of its chunks, visual
// objects, sub-chunks, vertex declarations, vertex and index data and SWI blocks, each with the
// size field that counts it. The mutator changes one range and patches every size around it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane::fuzz {

inline constexpr size_t kNoField = static_cast<size_t>(-1);

enum class NodeKind : uint8_t {
  kChunk,        // header and payload: can be dropped or repeated
  kPayload,      // a chunk's payload
  kShaderArea,   // the string area of the shader table
  kObject,       // object header and sub-chunks: can be dropped or repeated
  kObjectBody,   // the sub-chunks of an object, counted by obj_size
  kSubChunk,     // sub-chunk header and payload: can be dropped or repeated
  kSubPayload,   // a sub-chunk's payload (a fast path's holds sub-chunks)
  kVertexBlock,  // declaration, count and data: can be dropped or repeated
  kDeclaration,  // the element records and the end record
  kVertexData,   // count * stride bytes after the vertex count
  kIndexBlock,   // count and indices: can be dropped or repeated
  kIndexData,    // the indices
  kSwiBlock,     // one SWI block: can be dropped or repeated
};

struct Node {
  NodeKind kind;
  size_t begin;
  size_t end;
  int parent;                     // the node this one lies in, -1 at the top
  size_t size_field;              // a u32 that counts exactly [begin, end), or kNoField
  size_t count_field = kNoField;  // a u32 that counts the elements of [begin, end)
  uint32_t stride = 0;            // bytes per counted element
};

// Whether the node is a whole item of a list (dropping or repeating it keeps the list readable).
bool IsItem(NodeKind kind);

// Parses a `level` or `level.geom` file; `version` carries the level version from `level` to
// `level.geom`, for the chunk numbering of versions 10 to 12.
std::vector<Node> ParseLevelFile(const std::vector<uint8_t>& bytes, int32_t& version);

// Replaces [begin, end) of `file` by `with`; the size fields of `owner` and of every node around
// it change by the difference, so that they still count their bytes.
void ReplaceRange(std::vector<uint8_t>& file, const std::vector<Node>& nodes, int owner,
                  size_t begin, size_t end, const std::vector<uint8_t>& with);

}  // namespace morvane::fuzz
