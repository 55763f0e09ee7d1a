#pragma once
// What the model tools know about a model's geometry, in one place: the engine's frame and how
// glTF's differs from it, how far 16-bit indices reach, the face normal, and the repair of a
// vertex normal that is not unit length.
#include <cmath>
#include <cstdint>

#include "ogf/ogf_spans.h"
#include "ogf/ogf_view.h"

namespace morvane::tool {

// 16-bit indices reach no further: vertices past it belong to no face.
inline constexpr uint32_t kIndexReach = 65536;

// The engine's frame is left-handed (x right, y up, z away from the viewer) with clockwise
// front faces; glTF's is right-handed (z towards the viewer) with counter-clockwise ones.
// Negating z maps one frame onto the other with every point where the viewer sees it, so the
// picture is unchanged and not mirrored; a front face therefore still winds clockwise on
// screen, and reversing each triangle makes it counter-clockwise, a front face in glTF.
// A normal follows the same z negation (the mirror is its own inverse transpose).
// A vertex in glTF's frame: position, normal, texture coordinates.
inline void ToGltfFrame(const OgfVertex& in, float out[8]) {
  out[0] = in.pos[0];
  out[1] = in.pos[1];
  out[2] = -in.pos[2];
  out[3] = in.normal[0];
  out[4] = in.normal[1];
  out[5] = -in.normal[2];
  out[6] = in.uv[0];
  out[7] = in.uv[1];
}
// Which corner of a triangle in the file each corner of the glTF triangle is.
inline constexpr int kGltfCorner[3] = {0, 2, 1};

// The normal of the face a, b, c, unnormalised (its length is twice the face's area), pointing
// out of the side from which the corners wind clockwise in a left-handed frame, or
// counter-clockwise in a right-handed one. Any rotation of the frame gives the rotated normal.
inline void FaceNormal(const double a[3], const double b[3], const double c[3], double n[3]) {
  double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
}
inline void FaceNormal(const float a[3], const float b[3], const float c[3], double n[3]) {
  const double da[3] = {a[0], a[1], a[2]};
  const double db[3] = {b[0], b[1], b[2]};
  const double dc[3] = {c[0], c[1], c[2]};
  FaceNormal(da, db, dc, n);
}

inline double Length(const double v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// What a vertex normal needs: a nearly unit one keeps its direction (rescaled past
// kOgfUnitTolerance); one further than kOgfRescaleTolerance from unit length (zero,
// non-finite, the "make me from the faces" marker) gives no direction and is made from the
// faces around the vertex.
enum class NormalRepair { kKept, kRescaled, kFromFaces };
inline NormalRepair SettleNormal(float n[3]) {
  double d[3] = {n[0], n[1], n[2]};
  double len = Length(d);
  if (!std::isfinite(len) || std::fabs(len - 1) > kOgfRescaleTolerance) {
    return NormalRepair::kFromFaces;
  }
  if (std::fabs(len - 1) <= kOgfUnitTolerance) return NormalRepair::kKept;
  for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(d[k] / len);
  return NormalRepair::kRescaled;
}

}  // namespace morvane::tool
