#pragma once
#include <vector>

#include "model/level_model.h"
#include "platform/trace.h"

namespace morvane {

struct Vec3 {
  float x, y, z;
};

// Unit normal of the triangle a, b, c; a degenerate triangle gives non-finite components.
Vec3 ComputeFaceNormal(Vec3 a, Vec3 b, Vec3 c);

// Only the pass's lines, one a record: the normals themselves are not made here but by
// FaceNormals, which the writer calls on each record as it encodes it, on whichever core, since
// nothing else reads them.
void PrintFaceNormalLines(const LevelModel& m, Trace& t);

// Makes the face normals of one record, as the writer's pass before encoding it. Gives the
// vertices of every triangle whose first vertex carries the marker the face normal,
// in `verts`, the record's vertices as decoded, with `inds` its indices; a triangle whose normal
// is not finite (its points coincide or lie on one line) gives none.
void FaceNormals(const ObjRecord& rec, std::vector<LevVertex>& verts,
                 const std::vector<uint16_t>& inds);

}  // namespace morvane
