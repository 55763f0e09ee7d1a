/*
 * Turns a parsed model into a tinygltf document, and that document into GLB bytes. BuildGltf first
 * refuses input it cannot convert faithfully, then walks the children: the vertices and triangles
 * of each go into glTF's frame, have their normals mended, and are appended to one growing byte
 * buffer, while views and accessors record where they landed. Only after the last child does that
 * buffer move into the model, as the buffer 0 that the views have named all along. EncodeGlb
 * serialises the finished model without changing it.
 */
#include "ogf2gltf/gltf_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

namespace morvane {

namespace {

// The engine's frame is left-handed (x right, y up, z away from the viewer) with clockwise
// front faces; glTF's is right-handed (z towards the viewer) with counter-clockwise ones.
// Negating z maps one frame onto the other with every point where the viewer sees it, so the
// picture is unchanged and not mirrored; a front face therefore still winds clockwise on
// screen, and reversing each triangle makes it counter-clockwise, a front face in glTF.
// A normal follows the same z negation (the mirror is its own inverse transpose).
void ToGltfFrame(const float in[3], float out[3]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = -in[2];
}

using Vec3 = std::array<double, 3>;

// The cross product of two edges, so its length is twice the triangle's area and its direction
// follows the winding: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). Each coordinate is widened to
// double before the subtraction, which keeps small edges far from the origin accurate.
Vec3 FaceNormal(const float* a, const float* b, const float* c) {
  Vec3 e1{double{b[0]} - a[0], double{b[1]} - a[1], double{b[2]} - a[2]};
  Vec3 e2{double{c[0]} - a[0], double{c[1]} - a[1], double{c[2]} - a[2]};
  return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
          e1[0] * e2[1] - e1[1] * e2[0]};
}

// The squares of even the largest floats fit in a double, so a normal made of finite floats has a
// finite length.
double Length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Text beyond 511 characters is cut off, since vsnprintf stops at the buffer's size and still ends
// the string.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

void Append(std::vector<unsigned char>& buf, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  buf.insert(buf.end(), p, p + n);
}

// glTF needs float data at multiples of 4. A child with one triangle leaves 6 bytes of indices, so
// 2 zero bytes go in before the next child's vertices.
void Align4(std::vector<unsigned char>& buf) {
  while (buf.size() % 4) buf.push_back(0);
}

tinygltf::Value Floats(const float* v, int n) {
  tinygltf::Value::Array a;
  for (int k = 0; k < n; ++k) a.emplace_back(static_cast<double>(v[k]));
  return tinygltf::Value(std::move(a));
}

// The offset counts from the start of the view, not of the buffer. The new accessor stays last in
// the list until the next call, which lets the caller set the position bounds through
// accessors.back().
int AddAccessor(tinygltf::Model& m, int view, size_t offset, int type, int component,
                size_t count) {
  tinygltf::Accessor a;
  a.bufferView = view;
  a.byteOffset = offset;
  a.type = type;
  a.componentType = component;
  a.count = count;
  m.accessors.push_back(std::move(a));
  return static_cast<int>(m.accessors.size() - 1);
}

// A stride of 0 leaves the elements tightly packed, as the indices are; interleaved vertices pass
// their 32 bytes.
int AddView(tinygltf::Model& m, size_t offset, size_t length, size_t stride, int target) {
  tinygltf::BufferView v;
  v.buffer = 0;
  v.byteOffset = offset;
  v.byteLength = length;
  v.byteStride = stride;
  v.target = target;
  m.bufferViews.push_back(std::move(v));
  return static_cast<int>(m.bufferViews.size() - 1);
}

// Gives every vertex of the child a unit normal in glTF's frame; verts holds 8 floats each.
void FixNormals(std::vector<float>& verts, const std::vector<uint16_t>& tris, GltfExport& out) {
  size_t count = verts.size() / 8;
  std::vector<bool> rebuild(count, false);
  bool any = false;
  for (size_t v = 0; v < count; ++v) {
    float* n = &verts[8 * v + 3];
    Vec3 d{n[0], n[1], n[2]};
    double len = Length(d);
    // The finiteness test has to be there because a NaN length fails every comparison and would
    // otherwise pass as a unit normal. Lengths within kUnitTolerance of 1 are left bit for bit as
    // they were.
    if (!std::isfinite(len) || std::fabs(len - 1) > kRescaleTolerance) {
      rebuild[v] = true;
      any = true;
    } else if (std::fabs(len - 1) > kUnitTolerance) {
      for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(d[k] / len);
      ++out.renormalised_normals;
    }
  }
  if (!any) return;
  // Summed unnormalised face normals weigh each face by its area.
  std::vector<Vec3> sum(count, Vec3{0, 0, 0});
  // The indices are used unchecked, so each must be below count. Faces are summed for all their
  // vertices, though only the marked ones read the result.
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    const float* p0 = &verts[8 * size_t{tris[t]}];
    const float* p1 = &verts[8 * size_t{tris[t + 1]}];
    const float* p2 = &verts[8 * size_t{tris[t + 2]}];
    Vec3 n = FaceNormal(p0, p1, p2);
    // One corner that is NaN or infinite would spoil the sum of each vertex the face touches, so
    // such a face adds nothing.
    if (!std::isfinite(Length(n))) continue;
    for (size_t k = 0; k < 3; ++k) {
      Vec3& s = sum[tris[t + k]];
      for (int c = 0; c < 3; ++c) s[c] += n[c];
    }
  }
  for (size_t v = 0; v < count; ++v) {
    if (!rebuild[v]) continue;
    float* n = &verts[8 * v + 3];
    double len = Length(sum[v]);
    // The sum is zero when no usable face touches the vertex or when opposite faces cancel out;
    // dividing by it would give NaN.
    if (len > 0 && std::isfinite(len)) {
      for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(sum[v][k] / len);
    } else {
      // Only degenerate faces touch this vertex: any unit vector is as right as another.
      n[0] = 0;
      n[1] = 1;
      n[2] = 0;
    }
    ++out.recomputed_normals;
  }
}

}  // namespace

// Both checks come before the first write to out, so a refused model leaves it as it was. On
// success the document is replaced, but the counts and notes are added to what out already holds.
bool BuildGltf(const OgfFile& f, const std::string& name, GltfExport& out, std::string& error) {
  if (!f.has_header) {
    error = "not a readable model file";
    return false;
  }
  size_t blocking = 0;
  const OgfProblem* first = nullptr;
  for (const OgfProblem& p : f.problems) {
    // These do not block the export because FixNormals rebuilds such normals from the faces around
    // them.
    if (p.kind == OgfProblemKind::kNonFiniteNormal) continue;
    if (!first) first = &p;
    ++blocking;
  }
  if (first) {
    error = Format("%zu %s, the first at byte %zu: %s", blocking,
                   blocking == 1 ? "problem" : "problems", first->offset, first->text.c_str());
    return false;
  }
  for (const OgfChild& c : f.children) {
    for (uint16_t i : c.indices) {
      if (i == std::numeric_limits<uint16_t>::max()) {
        // glTF reserves the largest 16-bit index for primitive restart.
        error = Format("child %u uses index 65535, which 16-bit glTF indices cannot hold",
                       c.chunk_id);
        return false;
      }
    }
  }

  tinygltf::Model& m = out.model;
  m = tinygltf::Model();
  m.asset.version = "2.0";
  m.asset.generator = "morvane ogf2gltf";
  std::vector<unsigned char> bin;
  std::map<std::pair<std::string, std::string>, int> materials;
  tinygltf::Mesh mesh;
  mesh.name = name;

  for (const OgfChild& c : f.children) {
    // Integer division rounds down to whole triangles: 8 indices give 6, and the last 2 are
    // dropped with a note.
    size_t whole = c.indices.size() / 3 * 3;
    if (c.vertices.empty() || whole == 0) {
      out.notes.push_back(Format("child %u has no triangles and is left out", c.chunk_id));
      continue;
    }
    if (whole != c.indices.size()) {
      out.notes.push_back(Format("child %u: the last %zu indices make no triangle and are dropped",
                                 c.chunk_id, c.indices.size() - whole));
    }
    // Eight floats a vertex: position at 0, normal at 3, texture coordinates at 6. The accessors'
    // byte offsets 0, 12 and 24 and the stride of 32 below depend on this order.
    std::vector<float> verts(8 * c.vertices.size());
    for (size_t v = 0; v < c.vertices.size(); ++v) {
      const OgfVertex& src = c.vertices[v];
      float* dst = &verts[8 * v];
      ToGltfFrame(src.pos, dst);
      ToGltfFrame(src.normal, dst + 3);
      dst[6] = src.uv[0];
      dst[7] = src.uv[1];
    }
    std::vector<uint16_t> tris(whole);
    // Swapping the last two corners reverses the winding and keeps the first corner in place: 0,
    // 1, 2 becomes 0, 2, 1.
    for (size_t t = 0; t < whole; t += 3) {
      tris[t] = c.indices[t];
      tris[t + 1] = c.indices[t + 2];
      tris[t + 2] = c.indices[t + 1];
    }
    // Must follow the reversal, or rebuilt normals would point into the surface, and must come
    // before the vertices are copied into the buffer.
    FixNormals(verts, tris, out);

    // glTF requires bounds on positions. They are taken from the converted floats, so they match
    // the stored data exactly, and the infinite start values are always replaced because the child
    // has at least one vertex.
    std::vector<double> lo(3, std::numeric_limits<double>::infinity());
    std::vector<double> hi(3, -std::numeric_limits<double>::infinity());
    for (size_t v = 0; v < c.vertices.size(); ++v) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], double{verts[8 * v + k]});
        hi[k] = std::max(hi[k], double{verts[8 * v + k]});
      }
    }

    Align4(bin);
    int vertex_view = AddView(m, bin.size(), verts.size() * sizeof(float), 8 * sizeof(float),
                              TINYGLTF_TARGET_ARRAY_BUFFER);
    Append(bin, verts.data(), verts.size() * sizeof(float));
    Align4(bin);
    int index_view = AddView(m, bin.size(), tris.size() * sizeof(uint16_t), 0,
                             TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    for (uint16_t i : tris) {
      // Low byte first, the order glTF prescribes, whatever the host's own order.
      unsigned char le[2] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8)};
      Append(bin, le, 2);
    }

    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    size_t count = c.vertices.size();
    p.attributes["POSITION"] = AddAccessor(m, vertex_view, 0, TINYGLTF_TYPE_VEC3,
                                           TINYGLTF_COMPONENT_TYPE_FLOAT, count);
    m.accessors.back().minValues = lo;
    m.accessors.back().maxValues = hi;
    p.attributes["NORMAL"] = AddAccessor(m, vertex_view, 12, TINYGLTF_TYPE_VEC3,
                                         TINYGLTF_COMPONENT_TYPE_FLOAT, count);
    p.attributes["TEXCOORD_0"] = AddAccessor(m, vertex_view, 24, TINYGLTF_TYPE_VEC2,
                                             TINYGLTF_COMPONENT_TYPE_FLOAT, count);
    p.indices = AddAccessor(m, index_view, 0, TINYGLTF_TYPE_SCALAR,
                            TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, tris.size());

    // Children share a material only when both texture and shader agree, since the material's
    // extras record both.
    auto key = std::make_pair(c.texture, c.shader);
    auto found = materials.find(key);
    if (found == materials.end()) {
      tinygltf::Material mat;
      mat.name = c.texture;
      tinygltf::Value::Object extras;
      extras["texture"] = tinygltf::Value(c.texture);
      extras["shader"] = tinygltf::Value(c.shader);
      mat.extras = tinygltf::Value(std::move(extras));
      m.materials.push_back(std::move(mat));
      found = materials.emplace(key, static_cast<int>(m.materials.size() - 1)).first;
    }
    p.material = found->second;
    tinygltf::Value::Object child_extras;
    child_extras["child"] = tinygltf::Value(static_cast<int>(c.chunk_id));
    p.extras = tinygltf::Value(std::move(child_extras));
    mesh.primitives.push_back(std::move(p));

    out.vertices += count;
    out.indices += tris.size();
    ++out.primitives;
  }

  tinygltf::Node node;
  node.name = name;
  // glTF allows neither a mesh without primitives nor an empty buffer, so a model with nothing to
  // draw gets a bare node that still carries the box.
  if (!mesh.primitives.empty()) {
    m.meshes.push_back(std::move(mesh));
    node.mesh = 0;
    Align4(bin);
    tinygltf::Buffer buffer;
    buffer.data = std::move(bin);
    m.buffers.push_back(std::move(buffer));
  }
  // The box is mirrored like the points it bounds: the z bounds swap.
  float box_lo[3];
  float box_hi[3];
  ToGltfFrame(f.header.bbox_min, box_lo);
  ToGltfFrame(f.header.bbox_max, box_hi);
  // For example, z from -1 to 4 is negated to 1 and -4, and the swap restores the order as -4 to
  // 1.
  std::swap(box_lo[2], box_hi[2]);
  tinygltf::Value::Object bbox;
  bbox["min"] = Floats(box_lo, 3);
  bbox["max"] = Floats(box_hi, 3);
  tinygltf::Value::Object node_extras;
  node_extras["bbox"] = tinygltf::Value(std::move(bbox));
  if (f.has_description) node_extras["source"] = tinygltf::Value(f.description.source_name);
  node.extras = tinygltf::Value(std::move(node_extras));
  m.nodes.push_back(std::move(node));

  tinygltf::Scene scene;
  scene.nodes.push_back(0);
  m.scenes.push_back(std::move(scene));
  m.defaultScene = 0;
  return true;
}

// The two flags ask for compact JSON and the binary container. On failure bytes is left untouched.
bool EncodeGlb(const tinygltf::Model& model, std::vector<uint8_t>& bytes) {
  tinygltf::TinyGLTF gltf;
  std::ostringstream stream;
  if (!gltf.WriteGltfSceneToStream(&model, stream, false, true) || !stream) return false;
  std::string s = stream.str();
  bytes.assign(s.begin(), s.end());
  return true;
}

}  // namespace morvane
