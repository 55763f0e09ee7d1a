/*
 * Joins the parts of a block, in order, into one vertex array and one index array.
 */
#include "vertex/block_fill.h"

#include <algorithm>

#include "vertex/vertex_decoder.h"

namespace morvane {

void FillBlock(MixBlock& blk) {
  blk.verts.resize(blk.v_cnt);
  blk.inds.resize(blk.i_cnt);
  uint32_t max_v = 0, max_i = 0;
  for (const BlockPart& part : blk.parts) {
    if (part.packed_verts) {
      DecodePacked(*part.packed_verts, 0, part.v_cnt, blk.verts.data() + max_v);
    } else {
      std::copy(part.verts.begin(), part.verts.begin() + part.v_cnt, blk.verts.begin() + max_v);
    }
    for (uint32_t k = 0; k < part.i_cnt; ++k) {
      // With a shift of 100, a part's index 5 becomes 105; the sum must fit in 16 bits.
      blk.inds[max_i + k] = static_cast<uint16_t>(part.inds[k] + part.shift);
    }
    max_v += part.v_cnt;
    max_i += part.i_cnt;
  }
  blk.parts = {};
}

}  // namespace morvane
