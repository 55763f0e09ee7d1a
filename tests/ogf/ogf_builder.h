/*
 * Turns model descriptions held in plain structs into the bytes of a chunked file and notes where
 * the chunks landed. BuildOgf appends to one byte vector: a chunk is opened with size 0, filled,
 * then closed, which writes the real size back, so an inner chunk must be closed before the one
 * around it. Tests can then overwrite single fields at the returned offsets, and no size is
 * recomputed after that. Numbers are stored low byte first, whatever the host's byte order.
 */
#pragma once
// Hand-built model files for the reader and tool tests, with the offsets of every field that a
// test may want to damage.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ogf/ogf_reader.h"

namespace morvane::ogftest {

// The header is written as given and not computed from the vertices, so a test that moves vertices
// has to set a matching box itself. Indices are not checked against the vertex count either.
struct TestChild {
  uint32_t id = 0;
  OgfVisualHeader header{4, 0, 0, {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.87f};
  std::string texture = "tex";
  std::string shader = "sh";
  std::vector<OgfVertex> vertices;
  std::vector<uint16_t> indices;
};

struct TestOgf {
  OgfVisualHeader header{4, 1, 0, {-10, -20, -30}, {10, 20, 30}, {0, 0, 0}, 0};
  std::string source_name = "test_level\\test_level.object";
  std::string creator = "\\\\OFFICE\\level_builder";
  std::vector<TestChild> children;
};

// File offsets of chunk headers (the size field is 4 bytes further) and of the data in them.
struct ChildOffsets {
  size_t chunk = 0;
  size_t header = 0;
  size_t texture = 0;
  size_t vertices = 0;
  size_t indices = 0;
  // Lies 16 bytes past vertices: 8 of chunk header, 4 of format and 4 of count. Vertex k starts at
  // first_vertex + 32 * k.
  size_t first_vertex = 0;
  size_t first_index = 0;
};

struct OgfBytes {
  std::vector<uint8_t> bytes;
  size_t header = 0;
  size_t description = 0;
  size_t children = 0;
  // In the order of TestOgf::children, so an entry is found by position and not by chunk id.
  std::vector<ChildOffsets> child;
};

// at() throws std::out_of_range beyond the end, so a wrong offset cannot grow the file. 0x112 is
// stored as 12 01 00 00.
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}
inline void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void PutF32(std::vector<uint8_t>& b, size_t at, float v) {
  PutU32(b, at, std::bit_cast<uint32_t>(v));
}
inline uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  // The byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 would not
  // fit a signed int.
  for (int k = 0; k < 4; ++k) v |= uint32_t{b.at(at + k)} << (8 * k);
  return v;
}

namespace detail {

inline void U32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
inline void F32(std::vector<uint8_t>& b, float v) {
  U32(b, std::bit_cast<uint32_t>(v));
}
inline void Name(std::vector<uint8_t>& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// Writes a chunk header with a placeholder size and returns its offset.
inline size_t Open(std::vector<uint8_t>& b, uint32_t id) {
  size_t at = b.size();
  U32(b, id);
  U32(b, 0);
  return at;
}
inline void Close(std::vector<uint8_t>& b, size_t at) {
  // The size leaves out the chunk's own 8 bytes and takes in everything up to the current end. A
  // header chunk opened at 0 ends at 52 and gets 44.
  PutU32(b, at + 4, static_cast<uint32_t>(b.size() - at - 8));
}
inline void Header(std::vector<uint8_t>& b, const OgfVisualHeader& h) {
  size_t at = Open(b, kOgfHeaderId);
  b.push_back(h.format_version);
  b.push_back(h.visual_type);
  b.push_back(static_cast<uint8_t>(h.shader_id));
  b.push_back(static_cast<uint8_t>(h.shader_id >> 8));
  for (float v : h.bbox_min) F32(b, v);
  for (float v : h.bbox_max) F32(b, v);
  for (float v : h.sphere_centre) F32(b, v);
  F32(b, h.sphere_radius);
  Close(b, at);
}

}  // namespace detail

inline OgfBytes BuildOgf(const TestOgf& ogf) {
  using namespace detail;
  OgfBytes out;
  std::vector<uint8_t>& b = out.bytes;
  out.header = b.size();
  Header(b, ogf.header);
  out.description = Open(b, kOgfDescriptionId);
  Name(b, ogf.source_name);
  for (int k = 0; k < 3; ++k) {
    Name(b, ogf.creator);
    U32(b, 0);
  }
  Close(b, out.description);
  out.children = Open(b, kOgfChildrenId);
  for (const TestChild& c : ogf.children) {
    ChildOffsets o;
    o.chunk = Open(b, c.id);
    // Header opens its chunk at the current end, so this is the offset of that chunk.
    o.header = b.size();
    Header(b, c.header);
    o.texture = Open(b, kOgfTextureId);
    Name(b, c.texture);
    Name(b, c.shader);
    Close(b, o.texture);
    o.vertices = Open(b, kOgfVerticesId);
    U32(b, kOgfVertexFormat);
    U32(b, static_cast<uint32_t>(c.vertices.size()));
    o.first_vertex = b.size();
    for (const OgfVertex& v : c.vertices) {
      for (float x : v.pos) F32(b, x);
      for (float x : v.normal) F32(b, x);
      for (float x : v.uv) F32(b, x);
    }
    Close(b, o.vertices);
    o.indices = Open(b, kOgfIndicesId);
    U32(b, static_cast<uint32_t>(c.indices.size()));
    o.first_index = b.size();
    for (uint16_t i : c.indices) {
      b.push_back(static_cast<uint8_t>(i));
      b.push_back(static_cast<uint8_t>(i >> 8));
    }
    Close(b, o.indices);
    Close(b, o.chunk);
    out.child.push_back(o);
  }
  Close(b, out.children);
  return out;
}

// A unit right triangle in the z = 0 plane, clockwise when seen from -z, facing -z.
inline TestChild Triangle(uint32_t id, std::string texture, std::string shader) {
  TestChild c;
  c.id = id;
  c.texture = std::move(texture);
  c.shader = std::move(shader);
  c.vertices = {
      {{0, 0, 0}, {0, 0, -1}, {0, 0}},
      {{0, 1, 0}, {0, 0, -1}, {0, 1}},
      {{1, 0, 0}, {0, 0, -1}, {1, 0}},
  };
  c.indices = {0, 1, 2};
  // The default box is a unit cube, so it is flattened to z = 0 here; the sphere keeps its
  // default.
  c.header.bbox_min[0] = c.header.bbox_min[1] = c.header.bbox_min[2] = 0;
  c.header.bbox_max[0] = c.header.bbox_max[1] = 1;
  c.header.bbox_max[2] = 0;
  return c;
}

// A unit quad of two triangles in the y = 0 plane, facing up (+y), lifted to height y.
inline TestChild Quad(uint32_t id, std::string texture, std::string shader, float y) {
  TestChild c;
  c.id = id;
  c.texture = std::move(texture);
  c.shader = std::move(shader);
  c.vertices = {
      {{0, y, 0}, {0, 1, 0}, {0, 0}},
      {{0, y, 1}, {0, 1, 0}, {0, 1}},
      {{1, y, 1}, {0, 1, 0}, {1, 1}},
      {{1, y, 0}, {0, 1, 0}, {1, 0}},
  };
  c.indices = {0, 1, 2, 0, 2, 3};
  // The box has no height because all four vertices lie at y. 0.71 rounds half the square's
  // diagonal, sqrt(0.5) = 0.7071.
  c.header = {4, 0, 0, {0, y, 0}, {1, y, 1}, {0.5f, y, 0.5f}, 0.71f};
  return c;
}

inline TestOgf SmallModel() {
  TestOgf ogf;
  // Children 0 and 2 share texture and shader while child 1 differs in both, so the model has two
  // materials over three children.
  ogf.children = {Triangle(0, "wall", "def_shaders\\wall"), Quad(1, "floor", "def_vertex", 2),
                  Quad(2, "wall", "def_shaders\\wall", 3)};
  return ogf;
}

}  // namespace morvane::ogftest
