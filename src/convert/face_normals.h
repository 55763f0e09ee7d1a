#pragma once
#include "model/level_model.h"

namespace morvane {

struct Vec3 {
  float x, y, z;
};

// Unit normal of the triangle a, b, c; a degenerate triangle gives non-finite components.
Vec3 ComputeFaceNormal(Vec3 a, Vec3 b, Vec3 c);

// Gives the vertices of every triangle whose first vertex carries the marker the face normal;
// a triangle whose normal is not finite (its points coincide or lie on one line) gives none.
void MakeFaceNormals(LevelModel& m);

}  // namespace morvane
