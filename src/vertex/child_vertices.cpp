/*
 * Hands out a record's vertices and indices, taking the unpacked copy when there is one and the
 * packed copy otherwise. Both take their count from range[0] and resize the caller's vector to it.
 */
#include "vertex/child_vertices.h"

#include <algorithm>
#include <bit>

#include "vertex/vertex_decoder.h"

namespace morvane {

void RecordVertices(const ObjRecord& rec, std::vector<LevVertex>& out) {
  uint32_t v_cnt = rec.range[0].v_cnt;
  out.resize(v_cnt);
  if (rec.verts) {
    std::copy(rec.verts->begin(), rec.verts->begin() + v_cnt, out.begin());
    return;
  }
  if (!rec.packed_verts) return;
  DecodePacked(*rec.packed_verts, 0, v_cnt, out.data());
}

void ReadIndices(const IndexSource& src, uint32_t n, uint16_t* out) {
  Cursor(src.data, size_t{src.count} * 2).window(0, size_t{n} * 2).bytes(out, size_t{n} * 2);
  if constexpr (std::endian::native != std::endian::little) {
    // The packed indices are little-endian; on another host each is swapped, 0x0102 becoming
    // 0x0201.
    for (uint32_t k = 0; k < n; ++k) out[k] = static_cast<uint16_t>(out[k] << 8 | out[k] >> 8);
  }
}

void RecordIndices(const ObjRecord& rec, std::vector<uint16_t>& out) {
  uint32_t i_cnt = rec.range[0].i_cnt;
  out.resize(i_cnt);
  if (rec.inds) {
    std::copy(rec.inds->begin(), rec.inds->begin() + i_cnt, out.begin());
  } else if (rec.packed_inds) {
    ReadIndices(*rec.packed_inds, i_cnt, out.data());
  }
}

}  // namespace morvane
