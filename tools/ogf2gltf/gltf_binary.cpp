// The binary half of the export: the children's vertices and indices converted to glTF's frame
// straight from the mapped model, in pieces of bounded size made on several threads and written
// in order.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "ogf2gltf/gltf_export.h"
#include "ogf2gltf/gltf_images.h"
#include "ogf2gltf/primitive_compaction.h"
#include "platform/parallel_for.h"
#include "toolkit/model_frame.h"

namespace morvane {

namespace {

using tool::kIndexReach;
constexpr uint32_t kVertexStretch = 32768;
constexpr uint32_t kIndexStretch = 3 * kIndexReach;
// Pieces of at least the output's buffer size go to the file without a copy.
constexpr uint64_t kPieceBytes = 1 << 20;

// A stretch of one primitive's vertices or indices; a piece is a run of stretches.
struct Stretch {
  uint32_t primitive;
  bool vertices;
  uint32_t begin, end;
  bool last;  // the primitive's last: the padding to the next primitive follows
};

struct Piece {
  size_t first, end;  // stretches
  uint64_t bytes;     // what they write, padding included
};

// The zeros after a primitive's indices that align the next one to 4 bytes.
uint64_t Padding(const GltfPrimitive& p) {
  uint64_t end = p.index_offset + uint64_t{p.indices} * kOgfIndexSize;
  return (4 - end % 4) % 4;
}

// The first vertex stretch of a primitive holds every vertex that a face can name, so that
// normals made from the faces are made within one piece.
void Cut(const GltfPlan& plan, std::vector<Stretch>& stretches, std::vector<Piece>& pieces) {
  for (uint32_t k = 0; k < plan.primitives.size(); ++k) {
    const GltfPrimitive& p = plan.primitives[k];
    if (p.compact) {
      // Renumbering needs all of a primitive's indices at once: one stretch of each.
      stretches.push_back({k, true, 0, p.vertices, false});
      stretches.push_back({k, false, 0, p.indices, true});
      continue;
    }
    uint32_t first = std::min(p.vertices, kIndexReach);
    stretches.push_back({k, true, 0, first, false});
    for (uint32_t v = first; v < p.vertices; v += std::min(kVertexStretch, p.vertices - v)) {
      stretches.push_back({k, true, v, v + std::min(kVertexStretch, p.vertices - v), false});
    }
    for (uint32_t i = 0; i < p.indices; i += std::min(kIndexStretch, p.indices - i)) {
      stretches.push_back({k, false, i, i + std::min(kIndexStretch, p.indices - i), false});
    }
    stretches.back().last = true;
  }
  uint64_t bytes = kPieceBytes;
  for (size_t s = 0; s < stretches.size(); ++s) {
    const Stretch& st = stretches[s];
    if (bytes >= kPieceBytes) {
      pieces.push_back({s, s, 0});
      bytes = 0;
    }
    pieces.back().end = s + 1;
    bytes += uint64_t{st.end - st.begin} * (st.vertices ? kOgfVertexSize : kOgfIndexSize);
    if (st.last) bytes += Padding(plan.primitives[st.primitive]);
    pieces.back().bytes = bytes;
  }
}

// What one worker keeps between pieces, so that it allocates once.
struct Scratch {
  std::vector<float> verts;  // 8 a vertex: position, normal, texture coordinates
  std::vector<uint8_t> rebuild;
  std::vector<std::array<double, 3>> sums;
  std::vector<float> kept;
  std::vector<uint32_t> new_of_old;
  std::vector<uint16_t> old_of_new;
};

struct PieceOut {
  std::vector<uint8_t> bytes;
  GltfNormals normals;
};

void PutFloats(std::vector<uint8_t>& out, const float* f, size_t n) {
  size_t at = out.size();
  out.resize(at + 4 * n);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data() + at, f, 4 * n);
  } else {
    for (size_t k = 0; k < n; ++k) {
      uint32_t b = std::bit_cast<uint32_t>(f[k]);
      for (int i = 0; i < 4; ++i) out[at + 4 * k + i] = static_cast<uint8_t>(b >> (8 * i));
    }
  }
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Summed unnormalised face normals weigh each face by its area; the faces wind as in glTF.
void SumFaceNormals(const OgfChildView& c, uint32_t indices, const std::vector<float>& verts,
                    std::vector<std::array<double, 3>>& sums) {
  size_t reach = verts.size() / 8;
  sums.assign(reach, {0, 0, 0});
  Cursor span = c.indices;
  uint16_t tri[3 * 256];
  for (uint32_t left = indices / 3; left > 0;) {
    size_t n = TakeIndices(span, tri, 3 * std::min<size_t>(256, left)) / 3;
    if (n == 0) break;
    left -= static_cast<uint32_t>(n);
    for (size_t t = 0; t < n; ++t) {
      const uint16_t corner[3] = {tri[3 * t + tool::kGltfCorner[0]],
                                  tri[3 * t + tool::kGltfCorner[1]],
                                  tri[3 * t + tool::kGltfCorner[2]]};
      if (corner[0] >= reach || corner[1] >= reach || corner[2] >= reach) continue;
      const float* a = &verts[8 * size_t{corner[0]}];
      const float* b = &verts[8 * size_t{corner[1]}];
      const float* d = &verts[8 * size_t{corner[2]}];
      double n3[3];
      tool::FaceNormal(a, b, d, n3);
      if (!std::isfinite(tool::Length(n3))) continue;
      for (uint16_t v : corner) {
        for (int k = 0; k < 3; ++k) sums[v][k] += n3[k];
      }
    }
  }
}

void ConvertVertices(const OgfChildView& c, const GltfPrimitive& p, const Stretch& st, Scratch& s,
                     PieceOut& out) {
  // A compact primitive reads every vertex that an index can reach, and keeps the used ones.
  size_t n =
      p.compact ? std::min<size_t>(c.present_vertices(), tool::kIndexReach) : st.end - st.begin;
  s.verts.resize(8 * n);
  s.rebuild.assign(n, 0);
  Cursor span = c.vertices.window(size_t{st.begin} * kOgfVertexSize, n * kOgfVertexSize);
  OgfVertex batch[256];
  bool any = false;
  for (size_t done = 0; done < n;) {
    size_t got = TakeVertices(span, batch, std::min<size_t>(256, n - done));
    if (got == 0) break;
    for (size_t k = 0; k < got; ++k) {
      float* v = &s.verts[8 * (done + k)];
      tool::ToGltfFrame(batch[k], v);
      tool::NormalRepair repair = tool::SettleNormal(v + 3);
      out.normals.renormalised += repair == tool::NormalRepair::kRescaled;
      bool kept = repair != tool::NormalRepair::kFromFaces;
      s.rebuild[done + k] = !kept;
      any = any || !kept;
    }
    done += got;
  }
  if (any) {
    // Only the first stretch holds vertices that faces name; the others' sums stay empty.
    if (st.begin == 0) {
      SumFaceNormals(c, p.indices, s.verts, s.sums);
    } else {
      s.sums.assign(n, {0, 0, 0});
    }
    for (size_t v = 0; v < n; ++v) {
      if (!s.rebuild[v]) continue;
      float* nv = &s.verts[8 * v + 3];
      double len = tool::Length(s.sums[v].data());
      if (len > 0 && std::isfinite(len)) {
        for (int k = 0; k < 3; ++k) nv[k] = static_cast<float>(s.sums[v][k] / len);
      } else {
        // Only degenerate faces touch this vertex, or none: any unit vector is as right.
        nv[0] = 0;
        nv[1] = 1;
        nv[2] = 0;
      }
      ++out.normals.recomputed;
    }
  }
  if (p.compact) KeepUsedVertices(c, p.indices, s.verts, s.kept, s.new_of_old, s.old_of_new);
  PutFloats(out.bytes, s.verts.data(), s.verts.size());
}

void ConvertIndices(const OgfChildView& c, const GltfPrimitive& p, const Stretch& st, Scratch& s,
                    PieceOut& out) {
  Cursor span =
      c.indices.window(size_t{st.begin} * kOgfIndexSize, size_t{st.end - st.begin} * kOgfIndexSize);
  if (p.compact) FirstUseOrder(c, p.indices, s.new_of_old, nullptr);
  uint16_t tri[3 * 256];
  for (size_t n; (n = TakeIndices(span, tri, 3 * 256) / 3) > 0;) {
    if (p.compact) {
      for (size_t k = 0; k < 3 * n; ++k) {
        tri[k] = tri[k] < s.new_of_old.size() ? static_cast<uint16_t>(s.new_of_old[tri[k]]) : 0;
      }
    }
    for (size_t t = 0; t < n; ++t) {
      for (int corner : tool::kGltfCorner) PutU16(out.bytes, tri[3 * t + corner]);
    }
  }
  if (st.last) out.bytes.insert(out.bytes.end(), Padding(p), 0);
}

void PutU32(OutputFile& out, uint32_t v) {
  uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                   static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  WriteBytes(out, le, 4);
}

}  // namespace

void WriteGlb(const OgfView& view, GltfPlan& plan, unsigned threads, OutputFile& out,
              GltfNormals& normals) {
  constexpr uint32_t kMagic = 0x46546c67;  // "glTF"
  constexpr uint32_t kJson = 0x4e4f534a;
  constexpr uint32_t kBin = 0x004e4942;
  bool bin = !plan.primitives.empty();
  uint64_t total = 12 + 8 + plan.json.size() + (bin ? 8 + plan.bin_length : 0);
  PutU32(out, kMagic);
  PutU32(out, 2);
  PutU32(out, static_cast<uint32_t>(total));
  PutU32(out, static_cast<uint32_t>(plan.json.size()));
  PutU32(out, kJson);
  WriteBytes(out, plan.json.data(), plan.json.size());
  std::string().swap(plan.json);  // its memory is the pieces' now
  if (!bin) return;
  PutU32(out, static_cast<uint32_t>(plan.bin_length));
  PutU32(out, kBin);

  std::vector<Stretch> stretches;
  std::vector<Piece> pieces;
  Cut(plan, stretches, pieces);
  std::vector<Scratch> scratch(std::max(1u, threads));
  auto make = [&](size_t i, PieceOut& piece, unsigned worker) {
    piece.bytes.clear();
    piece.bytes.reserve(pieces[i].bytes);  // once to its full size: no growing copies
    piece.normals = GltfNormals();
    for (size_t k = pieces[i].first; k < pieces[i].end; ++k) {
      const Stretch& st = stretches[k];
      const GltfPrimitive& p = plan.primitives[st.primitive];
      const OgfChildView& c = view.children[p.child];
      if (st.vertices) {
        ConvertVertices(c, p, st, scratch[worker], piece);
      } else {
        ConvertIndices(c, p, st, scratch[worker], piece);
      }
    }
  };
  auto take = [&](size_t, const PieceOut& piece) {
    WriteBytes(out, piece.bytes.data(), piece.bytes.size());
    normals.renormalised += piece.normals.renormalised;
    normals.recomputed += piece.normals.recomputed;
  };
  // A few pieces ahead of the writer keep it busy; more would only hold memory.
  size_t window = std::min<size_t>(size_t{threads} + 2, 10);
  OrderedPipeline<PieceOut>(pieces.size(), threads, window, make, take);
  WriteImageBytes(out, plan);
}

}  // namespace morvane
