#pragma once
// The pieces of a model file that both writers share: chunk headers, visual headers, the
// description, and one child visual, each appended to a buffer of bytes.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/level_model.h"
#include "ogf/ogf_format.h"

namespace morvane {

inline constexpr char kSourceName[] = "test_level\\test_level.object";
inline constexpr char kCreatorName[] = "\\\\LEVELTOOLS\\converter";
inline constexpr uint32_t kDescriptionSize = 3 * (sizeof(kCreatorName) + 4) + sizeof(kSourceName);
static_assert(kDescriptionSize == 110);

// Bytes that are written over at once when they are added: growing leaves them unset instead
// of zeroing them first, which for a model's hundreds of megabytes is time spent for nothing.
template <typename T>
struct Unset : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = Unset<U>;
  };
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Bytes = std::vector<uint8_t, Unset<uint8_t>>;

struct VisualHeader {
  uint8_t version = kOgfFormatVersion;
  uint8_t type = 0;
  uint16_t shader = 0;
  float bbox[6] = {};
  float bsphere[4] = {};
};

// A child's geometry; `lift` raises every y by 0.01.
struct ChildGeometry {
  const LevVertex* verts;
  uint32_t v_cnt;
  const uint16_t* inds;
  uint32_t i_cnt;
  bool lift;
};

// The size of a child chunk's payload (not counting its own 8-byte header).
uint64_t ChildSize(const std::string& tex, const std::string& shader, uint32_t v, uint32_t i);

void PutU32(Bytes& out, uint32_t value);
void PutChunkHeader(Bytes& out, uint32_t id, uint32_t size);
// The header chunk, the description chunk, and the children chunk's header.
void PutModelStart(Bytes& out, const float level_bbox[6], uint32_t children_size);
// True when the child holds an index at or past its vertex count.
bool PutChild(Bytes& out, uint32_t id, const VisualHeader& header, const std::string& tex,
              const std::string& shader, const ChildGeometry& geometry);

// A child in pieces, for geometry that is made as it is written: the chunks up to the first
// vertex, then the vertices in batches, then the indices chunk's header and the indices.
void PutChildHead(Bytes& out, uint32_t id, const VisualHeader& header, const std::string& tex,
                  const std::string& shader, uint32_t v_cnt, uint32_t i_cnt);
void PutVertexBatch(Bytes& out, const LevVertex* verts, uint32_t n, bool lift);
void PutIndicesHead(Bytes& out, uint32_t i_cnt);
// Each index with `shift` added, as an unsigned 16-bit sum; gives the largest index written (0
// for none), which a child must hold fewer vertices than to name only vertices it has.
uint16_t PutIndexBatch(Bytes& out, const uint16_t* inds, uint32_t n, uint16_t shift);

}  // namespace morvane
