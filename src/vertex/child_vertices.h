#pragma once
// The vertices and indices of a model child, as the writers read them.
#include <vector>

#include "model/level_model.h"

namespace morvane {

// The vertices of a record as decoded: its own copy, or its packed copy decoded (tree transform
// included).
void RecordVertices(const ObjRecord& rec, std::vector<LevVertex>& out);

// The first n indices of a packed copy, in the host's order.
void ReadIndices(const IndexSource& src, uint32_t n, uint16_t* out);

// The indices of a record as the conversion writes them (range[0].i_cnt of them).
void RecordIndices(const ObjRecord& rec, std::vector<uint16_t>& out);

}  // namespace morvane
