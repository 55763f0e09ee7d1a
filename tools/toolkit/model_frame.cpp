/*
 * Converts vertices to glTF's frame, computes face normals, and decides whether a stored vertex
 * normal can be kept, rescaled or must be rebuilt.
 */
#include "toolkit/model_frame.h"

#include <cmath>

#include "ogf/ogf_view.h"

namespace morvane::tool {

void ToGltfFrame(const OgfVertex& in, float out[8]) {
  out[0] = in.pos[0];
  out[1] = in.pos[1];
  out[2] = -in.pos[2];
  out[3] = in.normal[0];
  out[4] = in.normal[1];
  out[5] = -in.normal[2];
  out[6] = in.uv[0];
  out[7] = in.uv[1];
}

// The cross product (b - a) x (c - a): corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1). Repeated or
// collinear corners give zero.
void FaceNormal(const double a[3], const double b[3], const double c[3], double n[3]) {
  double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
}

// Widened before subtracting, so the edges are not rounded to float.
void FaceNormal(const float a[3], const float b[3], const float c[3], double n[3]) {
  const double da[3] = {a[0], a[1], a[2]};
  const double db[3] = {b[0], b[1], b[2]};
  const double dc[3] = {c[0], c[1], c[2]};
  FaceNormal(da, db, dc, n);
}

double Length(const double v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

NormalRepair SettleNormal(float n[3]) {
  double d[3] = {n[0], n[1], n[2]};
  double len = Length(d);
  // The finite test is needed because NaN fails every comparison and would reach the division. `n`
  // is left unchanged here.
  if (!std::isfinite(len) || std::fabs(len - 1) > kOgfRescaleTolerance) {
    return NormalRepair::kFromFaces;
  }
  if (std::fabs(len - 1) <= kOgfUnitTolerance) return NormalRepair::kKept;
  for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(d[k] / len);
  return NormalRepair::kRescaled;
}

}  // namespace morvane::tool
