#include "convert/face_normals.h"

#include <cmath>

#include "vertex/vertex_decoder.h"

namespace morvane {

Vec3 ComputeFaceNormal(Vec3 a, Vec3 b, Vec3 c) {
  double e1x = double{b.x} - a.x, e1y = double{b.y} - a.y, e1z = double{b.z} - a.z;
  double e2x = double{c.x} - a.x, e2y = double{c.y} - a.y, e2z = double{c.z} - a.z;
  double nx = e1y * e2z - e1z * e2y;
  double ny = e1z * e2x - e1x * e2z;
  double nz = e1x * e2y - e1y * e2x;
  double s = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
  return Vec3{static_cast<float>(nx * s), static_cast<float>(ny * s), static_cast<float>(nz * s)};
}

void PrintFaceNormalLines(const LevelModel& m, Trace& t) {
  for (uint32_t i = 0; i < m.obj_count; ++i) {
    t.Line("obj[%05u of %05u], making normales ... OK\r", i + 1, uint32_t{m.obj_count});
  }
  t.Line("\n");
}

void FaceNormals(const ObjRecord& rec, std::vector<LevVertex>& verts,
                 const std::vector<uint16_t>& inds) {
  const ObjRange& r = rec.range[0];
  if (r.i_cnt == 0 || !HasGeometry(rec)) return;
  // Packed vertices that can carry no marker, and are not moved by a transform that could make
  // one, would not change.
  if (rec.packed_verts && !rec.verts && !rec.packed_verts->tree &&
      !MayCarryMarker(rec.packed_verts->decl)) {
    return;
  }
  LevVertex* v = verts.data();
  const uint16_t* idx = inds.data();
  uint32_t triangles = r.i_cnt / 3;
  for (uint32_t k = 0; k < triangles; ++k) {
    uint32_t a = idx[3 * k], b = idx[3 * k + 1], c = idx[3 * k + 2];
    // A triangle that names a vertex the record does not have is passed over.
    if (a >= r.v_cnt || b >= r.v_cnt || c >= r.v_cnt) continue;
    if (v[a].nx != kNormalMarker) continue;
    Vec3 n = ComputeFaceNormal(Vec3{v[a].px, v[a].py, v[a].pz}, Vec3{v[b].px, v[b].py, v[b].pz},
                               Vec3{v[c].px, v[c].py, v[c].pz});
    // A degenerate triangle has no normal to give: its vertices keep theirs, and a later
    // triangle may still give them one, as if its first vertex had not been marked.
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) continue;
    for (uint32_t p : {c, b, a}) {
      v[p].nx = n.x;
      v[p].ny = n.y;
      v[p].nz = n.z;
    }
  }
}

}  // namespace morvane
