#pragma once
// The vertices of a model child: those of a record, or those of a merged block.
#include <vector>

#include "model/level_model.h"

namespace morvane {

// The vertices of a record as the conversion writes them: its own copy, or its packed copy
// decoded (tree transform included) with the normals the face-normal pass gave it.
void RecordVertices(const ObjRecord& rec, std::vector<LevVertex>& out);

// A merged block's vertices and indices (v_cnt and i_cnt of them) from its records' parts, each
// part's indices shifted to address the block's vertices.
void FillBlock(const MixBlock& blk, std::vector<LevVertex>& verts, std::vector<uint16_t>& inds);

}  // namespace morvane
