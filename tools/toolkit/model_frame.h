#pragma once
// What the model tools know about a model's geometry, in one place: the engine's frame and how
// glTF's differs from it, how far 16-bit indices reach, the face normal, and the repair of a
// vertex normal that is not unit length.
#include <cstdint>

#include "ogf/ogf_spans.h"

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
void ToGltfFrame(const OgfVertex& in, float out[8]);
// Which corner of a triangle in the file each corner of the glTF triangle is.
inline constexpr int kGltfCorner[3] = {0, 2, 1};

// The normal of the face a, b, c, unnormalised (its length is twice the face's area), pointing
// out of the side from which the corners wind clockwise in a left-handed frame, or
// counter-clockwise in a right-handed one. Any rotation of the frame gives the rotated normal.
void FaceNormal(const double a[3], const double b[3], const double c[3], double n[3]);
void FaceNormal(const float a[3], const float b[3], const float c[3], double n[3]);

double Length(const double v[3]);

// What a vertex normal needs: a nearly unit one keeps its direction (rescaled past
// kOgfUnitTolerance); one further than kOgfRescaleTolerance from unit length (zero,
// non-finite, the "make me from the faces" marker) gives no direction and is made from the
// faces around the vertex.
enum class NormalRepair { kKept, kRescaled, kFromFaces };
NormalRepair SettleNormal(float n[3]);

}  // namespace morvane::tool
