#include "vertex/child_vertices.h"

#include <algorithm>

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
  if (!rec.normals) return;
  for (uint32_t k = 0; k < v_cnt; ++k) {
    out[k].nx = (*rec.normals)[k].x;
    out[k].ny = (*rec.normals)[k].y;
    out[k].nz = (*rec.normals)[k].z;
  }
}

void FillBlock(const MixBlock& blk, std::vector<LevVertex>& verts, std::vector<uint16_t>& inds) {
  verts.resize(blk.v_cnt);
  inds.resize(blk.i_cnt);
  uint32_t max_v = 0, max_i = 0;
  for (const BlockPart& part : blk.parts) {
    if (part.packed_verts) {
      DecodePacked(*part.packed_verts, 0, part.v_cnt, verts.data() + max_v);
    } else {
      std::copy(part.verts.begin(), part.verts.begin() + part.v_cnt, verts.begin() + max_v);
    }
    for (uint32_t k = 0; k < part.i_cnt; ++k) {
      inds[max_i + k] = static_cast<uint16_t>(part.inds[k] + part.shift);
    }
    max_v += part.v_cnt;
    max_i += part.i_cnt;
  }
}

}  // namespace morvane
