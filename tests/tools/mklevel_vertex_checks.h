#pragma once
// Checks of the vertices a generated level holds: against what the generator meant, and
// against what the converter writes of them. Test use only.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "level_plan.h"
#include "mklevel_reader.h"
#include "ogf/ogf_reader.h"
#include "vertex_encoding.h"

namespace morvane::mklevel_checks {

using namespace mklevel_readback;

// What a decoded vertex has that the generator did not mean, or "" when it is all as meant.
// Texture coordinates made from working values that nothing had set yet (NaN) are passed over.
inline std::string MeantMismatch(const DecodedVertex& d, const mklevel::MeantVertex& m) {
  if (!d.has_pos) return "no position";
  for (int a = 0; a < 3; ++a)
    if (d.pos[a] != m.pos[a]) return "position " + std::to_string(a);
  if (d.has_normal != m.has_normal) return "a normal where none was meant, or none";
  if (m.has_normal) {
    double length = 0;
    for (int a = 0; a < 3; ++a) {
      if (std::fabs(d.normal[a] - m.normal[a]) > 1e-6) return "normal " + std::to_string(a);
      length += double{m.normal[a]} * m.normal[a];
    }
    if (length < 0.9 * 0.9 || length > 1.1 * 1.1) return "normal length";
  }
  if (d.has_uv != m.has_uv) return "texture coordinates where none were meant, or none";
  for (int a = 0; a < 2 && m.has_uv; ++a) {
    if (m.uv[a] < 0 || m.uv[a] > 128) return "texture coordinate out of range";
    if (!std::isnan(d.uv[a]) && !(d.uv[a] >= m.uv[a] && d.uv[a] <= m.uv[a] + m.uv_slack))
      return "texture coordinate " + std::to_string(a);
  }
  if (d.has_lmap != m.has_lmap) return "lightmap coordinates where none were meant, or none";
  for (int a = 0; a < 2 && m.has_lmap; ++a)
    if (d.lmap[a] != m.lmap[a] || m.lmap[a] < 0 || m.lmap[a] > 1)
      return "lightmap coordinate " + std::to_string(a);
  return "";
}

inline void ExpectMeantValues(const mklevel::Plan& plan, const LoadedLevel& lv,
                              const std::vector<std::vector<DecodedVertex>>& decoded) {
  // Only the first vertex of a chunk can find the working values unset.
  for (size_t b = 0; b < decoded.size(); ++b)
    for (size_t k = 0; k < decoded[b].size(); ++k)
      if (std::isnan(decoded[b][k].uv[0]) || std::isnan(decoded[b][k].uv[1])) {
        EXPECT_TRUE(b == 0 && k == 0) << "block " << b << " vertex " << k;
      }
  ASSERT_EQ(lv.objects.size(), plan.visuals.size());
  for (size_t i = 0; i < lv.objects.size(); ++i) {
    const Object& o = lv.objects[i];
    if (o.type == 1) continue;
    const mklevel::Geometry& g = plan.geometries[plan.visuals[i].geometry];
    for (uint32_t k = 0; k < o.range[2]; ++k) {
      std::string wrong =
          MeantMismatch(decoded[o.range[0]][o.range[1] + k], mklevel::MeanVertex(g, k));
      ASSERT_EQ(wrong, "") << "object " << i << ", vertex " << k;
    }
  }
}

// A vertex as the normal conversion writes it: position, normal, texture coordinates.
struct Written {
  float pos[3], normal[3], uv[2];
  bool face_normal = false;  // the normal is the face normal of one of its triangles
};

// What the normal conversion makes of an object's vertices: a field that no element sets is 0,
// but for normal x, which is 2.0 and asks for a face normal; trees are moved by their
// transform; then a triangle gives its unit face normal to its three vertices while the
// normal x of its first vertex is still 2.0.
inline std::vector<Written> ExpectedWritten(const Object& o,
                                            const std::vector<DecodedVertex>& decoded,
                                            const std::vector<uint16_t>& indices) {
  std::vector<Written> v(decoded.size());
  for (size_t k = 0; k < v.size(); ++k) {
    const DecodedVertex& d = decoded[k];
    Written& w = v[k];
    for (int a = 0; a < 3; ++a) {
      w.pos[a] = d.has_pos ? d.pos[a] : 0.0f;
      w.normal[a] = d.has_normal ? d.normal[a] : a == 0 ? 2.0f : 0.0f;
    }
    for (int a = 0; a < 2; ++a) w.uv[a] = d.has_uv ? d.uv[a] : 0.0f;
    if (IsTree(o)) {
      TransformPosition(o.xform, w.pos);
      TransformNormal(o.xform, w.normal);
    }
  }
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a >= v.size() || b >= v.size() || c >= v.size() || v[a].normal[0] != 2.0f) continue;
    float e1[3], e2[3];
    for (int i = 0; i < 3; ++i) {
      e1[i] = v[b].pos[i] - v[a].pos[i];
      e2[i] = v[c].pos[i] - v[a].pos[i];
    }
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    float s = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (uint16_t i : {c, b, a}) {
      for (int j = 0; j < 3; ++j) v[i].normal[j] = n[j] * s;
      v[i].face_normal = true;
    }
  }
  return v;
}

inline bool SameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// What a written vertex holds that was not expected, or "". Face normals may differ in the
// last bits, as their sums may be held at a higher precision; texture coordinates made from
// working values that nothing had set yet (NaN) are passed over.
inline std::string WrittenMismatch(const OgfVertex& got, const Written& want) {
  for (int a = 0; a < 3; ++a)
    if (!SameBits(got.pos[a], want.pos[a])) return "position " + std::to_string(a);
  for (int a = 0; a < 3; ++a)
    if (want.face_normal ? std::fabs(got.normal[a] - want.normal[a]) > 1e-5
                         : !SameBits(got.normal[a], want.normal[a]))
      return (want.face_normal ? "face normal " : "normal ") + std::to_string(a);
  for (int a = 0; a < 2; ++a)
    if (!std::isnan(want.uv[a]) && !SameBits(got.uv[a], want.uv[a]))
      return "texture coordinate " + std::to_string(a);
  return "";
}

// The normal conversion writes one child per textured object, in order, each with its
// object's vertices (and its indices, or the window of them that an SWI record selects).
inline void ExpectModelHolds(const LoadedLevel& lv,
                             const std::vector<std::vector<DecodedVertex>>& decoded,
                             const OgfFile& model) {
  std::vector<const Object*> kept;
  for (const Object& o : lv.objects)
    if (o.type != 1 && o.sh_id != 0) kept.push_back(&o);
  ASSERT_EQ(model.children.size(), kept.size());
  size_t face_normals = 0, without_normal = 0;
  for (size_t c = 0; c < kept.size(); ++c) {
    const OgfChild& child = model.children[c];
    const Object& o = *kept[c];
    ASSERT_TRUE(child.complete) << "child " << c;
    ASSERT_EQ(child.vertices.size(), o.range[2]) << "child " << c;
    auto first = decoded[o.range[0]].begin() + o.range[1];
    std::vector<DecodedVertex> own(first, first + o.range[2]);
    std::vector<Written> want = ExpectedWritten(o, own, child.indices);
    for (size_t k = 0; k < want.size(); ++k) {
      without_normal += !own[k].has_normal;
      face_normals += want[k].face_normal;
      ASSERT_EQ(WrittenMismatch(child.vertices[k], want[k]), "")
          << "child " << c << ", vertex " << k;
    }
  }
  // Ground pieces leave at most a lone last vertex outside every triangle; trees turn the
  // mark away unless they are neither turned nor scaled.
  if (without_normal > 0) {
    EXPECT_GT(face_normals, 0u);
  }
}

}  // namespace morvane::mklevel_checks
