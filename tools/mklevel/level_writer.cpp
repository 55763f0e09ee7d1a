/*
 * Puts a finished Plan on disk in one forward pass per file. A chunk's header goes out before its
 * contents, so each size is worked out from the plan first, and a Write function has to emit
 * exactly the bytes that its size function or constant counts; change one and the other must
 * follow. WriteLevel checks the big sizes, makes the folder, then takes each file through Begin,
 * its chunks and Finish, which moves a .part file to its final name.
 */
#include "level_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "byte_sink.h"
#include "geometry.h"
#include "vertex_encoding.h"

namespace morvane::mklevel {

namespace {

constexpr uint32_t kVersionChunk = 1, kShaderChunk = 2, kVisualChunk = 3, kLightChunk = 6,
                   kCrownChunk = 7, kSwiChunk = 11;
// Types of the sub-chunks inside a visual's record, numbered apart from the top-level ones: 7 is
// kCrownChunk there and kVContainer here.
constexpr uint32_t kHead = 1, kSwiData = 6, kVContainer = 7, kIContainer = 8, kChildrenL = 10,
                   kTreeDef2 = 12, kSwiCntr = 20, kGContainer = 21;
// Payload bytes without the 8-byte header, tied to the writers below: a head is 1 + 1 + 2 + 24 +
// 16 = 44, a tree definition 26 floats, a light 2 integers and 25 floats, a crown 4 floats and a
// short.
constexpr uint32_t kHeadBytes = 44, kTreeDefBytes = 104, kLightBytes = 108, kCrownBytes = 18;
constexpr uint32_t kCformVersion = 4;

bool IsTree(const Visual& vis) {
  return vis.type == 7 || vis.type == 11;
}

// Four zero words and the record count make 20; each record adds a 32-bit offset and two 16-bit
// counts, so 3 records give 44.
uint32_t SwiDataBytes(const Visual& vis) {
  return 20 + 8 * vis.swi_records;
}

// Sizes summed in 64 bits and checked, so that no chunk header can silently wrap.
bool Fits(uint64_t size, std::string& error, const char* what) {
  if (size <= 0xFFFFFFFFu) return true;
  error = std::string(what) + " chunk would pass 4 GiB; use fewer vertices";
  return false;
}

// 4 bytes of count and 1 for the empty entry 0, then each name with its closing zero: names of 3
// and 5 characters give 5 + 4 + 6 = 15.
uint64_t ShaderChunkBytes(const Plan& plan) {
  uint64_t n = 4 + 1;
  for (const std::string& e : plan.shader_entries) n += e.size() + 1;
  return n;
}

uint64_t VisualChunkBytes(const Plan& plan) {
  uint64_t n = 0;
  for (const Visual& vis : plan.visuals) n += 8 + uint64_t{ObjectSize(vis)};
  return n;
}

// b.count is widened before the multiplication, so a product past 32 bits reaches Fits whole
// instead of wrapped.
uint64_t VertexChunkBytes(const Plan& plan) {
  uint64_t n = 4;
  for (const VertexBlock& b : plan.vblocks)
    n += DeclarationBytes(b.layout) + 4 + uint64_t{b.count} * Stride(b.layout);
  return n;
}

uint64_t IndexChunkBytes(const Plan& plan) {
  uint64_t n = 4;
  for (const IndexBlock& b : plan.iblocks) n += 4 + uint64_t{b.count} * 2;
  return n;
}

uint64_t SwiChunkBytes(const Plan& plan) {
  uint64_t n = 4;
  for (const SwiBlock& b : plan.swi) n += 20 + uint64_t{b.records} * 8;
  return n;
}

void PutFloats(ByteSink& sink, const float* f, int n) {
  for (int i = 0; i < n; ++i) PutF32(sink, f[i]);
}

void PutHead(ByteSink& sink, const Visual& vis) {
  PutChunkHeader(sink, kHead, kHeadBytes);
  PutU8(sink, 4);
  PutU8(sink, vis.type);
  PutU16(sink, vis.sh_id);
  PutFloats(sink, vis.bbox, 6);
  PutFloats(sink, vis.sphere, 4);
}

// Emits one record, whose sub-chunks must add up to ObjectSize(vis). The number is the visual's
// index in plan.visuals, and the children of type 1 refer to visuals by it, so reordering the
// visuals means renumbering those lists.
void WriteVisual(ByteSink& sink, uint32_t number, const Visual& vis, const Plan& plan) {
  PutU32(sink, number);
  PutU32(sink, ObjectSize(vis));
  // A hierarchy visual has no geometry of its own, so it returns before vis.geometry is looked up.
  if (vis.type == 1) {
    PutHead(sink, vis);
    PutChunkHeader(sink, kChildrenL, 4 + 4 * static_cast<uint32_t>(vis.children.size()));
    PutU32(sink, static_cast<uint32_t>(vis.children.size()));
    for (uint32_t child : vis.children) PutU32(sink, child);
    return;
  }
  const Geometry& g = plan.geometries[vis.geometry];
  if (vis.split) {
    PutChunkHeader(sink, kVContainer, 12);
    for (uint32_t v : {g.vb, g.v_off, g.v_cnt}) PutU32(sink, v);
    PutChunkHeader(sink, kIContainer, 12);
    for (uint32_t v : {g.ib, g.i_off, g.i_cnt}) PutU32(sink, v);
  } else {
    PutChunkHeader(sink, kGContainer, 24);
    for (uint32_t v : {g.vb, g.v_off, g.v_cnt, g.ib, g.i_off, g.i_cnt}) PutU32(sink, v);
  }
  if (vis.swidata) {
    PutChunkHeader(sink, kSwiData, SwiDataBytes(vis));
    for (int i = 0; i < 4; ++i) PutU32(sink, 0);
    PutU32(sink, vis.swi_records);
    // Later records are coarser windows; only the first one is ever used.
    for (uint32_t r = 0; r < vis.swi_records; ++r) {
      PutU32(sink, vis.swi_off);
      // The triangle count halves from record to record: 1000, 500, 250.
      PutU16(sink, static_cast<uint16_t>(vis.swi_tris >> r));
      // Capped before the narrowing cast, as a count of 65536 would otherwise be stored as 0.
      PutU16(sink, static_cast<uint16_t>(std::min<uint32_t>(g.v_cnt, 0xFFFF) >> r));
    }
  }
  if (IsTree(vis)) {
    static constexpr float kTreeShading[10] = {1, 1, 1, 1, 0.5f, 0, 0, 0, 0, 0.25f};
    PutChunkHeader(sink, kTreeDef2, kTreeDefBytes);
    PutFloats(sink, vis.xform, 16);
    PutFloats(sink, kTreeShading, 10);
  }
  PutHead(sink, vis);
  if (vis.type == 11) {
    PutChunkHeader(sink, kSwiCntr, 4);
    PutU32(sink, vis.swi_idx);
  }
}

void WriteVersionChunk(ByteSink& sink, int32_t version) {
  PutChunkHeader(sink, kVersionChunk, 4);
  PutI32(sink, version);
}

void WriteShaderChunk(ByteSink& sink, const Plan& plan) {
  PutChunkHeader(sink, kShaderChunk, static_cast<uint32_t>(ShaderChunkBytes(plan)));
  // Entry 0 is not in shader_entries: the + 1 counts it and the lone zero byte below writes it.
  // Without it each shader id would point one entry too far.
  PutU32(sink, static_cast<uint32_t>(plan.shader_entries.size() + 1));
  PutU8(sink, 0);
  for (const std::string& e : plan.shader_entries) PutBytes(sink, e.c_str(), e.size() + 1);
}

void WriteVisualChunk(ByteSink& sink, const Plan& plan) {
  PutChunkHeader(sink, kVisualChunk, static_cast<uint32_t>(VisualChunkBytes(plan)));
  for (size_t i = 0; i < plan.visuals.size(); ++i)
    WriteVisual(sink, static_cast<uint32_t>(i), plan.visuals[i], plan);
}

void WriteLightChunk(ByteSink& sink, const Plan& plan) {
  // No count is stored, only the size it follows from: 4 lights make 432 bytes.
  PutChunkHeader(sink, kLightChunk, kLightBytes * static_cast<uint32_t>(plan.lights.size()));
  for (const Light& l : plan.lights) {
    PutI32(sink, l.controller);
    PutI32(sink, l.type);
    for (int part = 0; part < 3; ++part) {  // diffuse, specular, ambient
      // A colour value of 0.8 goes out as 0.8, 0.4 and 0.08, while the fourth value stays 1 in
      // each part.
      float scale = part == 0 ? 1.0f : part == 1 ? 0.5f : 0.1f;
      for (float c : l.color) PutF32(sink, c * scale);
      PutF32(sink, 1.0f);
    }
    PutFloats(sink, l.pos, 3);
    PutFloats(sink, l.dir, 3);
    const float rest[7] = {l.range, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f};
    PutFloats(sink, rest, 7);
  }
}

void WriteCrownChunk(ByteSink& sink, const Plan& plan) {
  PutChunkHeader(sink, kCrownChunk, kCrownBytes * static_cast<uint32_t>(plan.crowns.size()));
  for (const Crown& c : plan.crowns) {
    PutFloats(sink, c.pos, 3);
    PutF32(sink, c.radius);
    PutU16(sink, static_cast<uint16_t>(c.sh_id));
  }
}

void WriteVertexChunk(ByteSink& sink, const Plan& plan) {
  PutChunkHeader(sink, VertexChunkType(plan.opt.version),
                 static_cast<uint32_t>(VertexChunkBytes(plan)));
  PutU32(sink, static_cast<uint32_t>(plan.vblocks.size()));
  // A block's geometries must lie side by side in plan.geometries, share its layout and have
  // vertex counts that sum to b.count: the declaration and the sizes come from the block, the
  // vertex bytes from each geometry.
  for (const VertexBlock& b : plan.vblocks) {
    WriteDeclaration(sink, b.layout);
    PutU32(sink, b.count);
    for (uint32_t i = 0; i < b.geometry_count; ++i)
      WriteVertices(sink, plan.geometries[b.first_geometry + i]);
  }
}

void WriteIndexChunk(ByteSink& sink, const Plan& plan) {
  PutChunkHeader(sink, IndexChunkType(plan.opt.version),
                 static_cast<uint32_t>(IndexChunkBytes(plan)));
  PutU32(sink, static_cast<uint32_t>(plan.iblocks.size()));
  // The same holds here: the run's triangles must come to b.count indices, or the size in the
  // header is wrong.
  for (const IndexBlock& b : plan.iblocks) {
    PutU32(sink, b.count);
    for (uint32_t i = 0; i < b.geometry_count; ++i)
      WriteTriangles(sink, plan.geometries[b.first_geometry + i]);
  }
}

void WriteSwiChunk(ByteSink& sink, const Plan& plan) {
  PutChunkHeader(sink, kSwiChunk, static_cast<uint32_t>(SwiChunkBytes(plan)));
  PutU32(sink, static_cast<uint32_t>(plan.swi.size()));
  for (const SwiBlock& b : plan.swi) {
    const Geometry& g = plan.geometries[b.geometry];
    for (int i = 0; i < 4; ++i) PutU32(sink, 0);
    PutU32(sink, b.records);
    for (uint32_t r = 0; r < b.records; ++r) {
      PutU32(sink, b.off);
      PutU16(sink, static_cast<uint16_t>(b.tris >> r));
      PutU16(sink, static_cast<uint16_t>(std::min<uint32_t>(g.v_cnt, 0xFFFF) >> r));
    }
  }
}

// The collision form is only ever read for its header; a box around the level stands behind it.
void WriteCform(ByteSink& sink, const Plan& plan) {
  const float* b = plan.level_bbox;
  PutU32(sink, kCformVersion);
  PutU32(sink, 8);
  PutU32(sink, 12);
  PutFloats(sink, b, 6);
  for (uint32_t corner = 0; corner < 8; ++corner) {
    // Bit 0 of the corner number chooses between the two x values, bit 1 the y, bit 2 the z:
    // corner 5 is (b[3], b[1], b[5]).
    PutF32(sink, b[corner & 1 ? 3 : 0]);
    PutF32(sink, b[corner & 2 ? 4 : 1]);
    PutF32(sink, b[corner & 4 ? 5 : 2]);
  }
  // Two triangles per side, as corner numbers from the loop above. Their order makes the cross
  // product of the first two edges from the first corner point out of the box, so keep it when
  // editing.
  static constexpr uint32_t kBoxFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                                {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                                {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (const auto& f : kBoxFaces) {
    for (uint32_t v : f) PutU32(sink, v);
    PutU32(sink, 0);  // material
  }
}

// A file in the making: the sink fills part_path, and final_path is touched only by the rename in
// Finish.
struct FileJob {
  ByteSink sink;
  std::string final_path, part_path;
};

bool Begin(FileJob& job, const std::filesystem::path& dir, const char* name, std::string& error) {
  job.final_path = (dir / name).string();
  job.part_path = job.final_path + ".part";
  if (OpenSink(job.sink, job.part_path)) return true;
  error = "cannot create '" + job.part_path + "'";
  return false;
}

// The finished file replaces an old one only once it is whole.
bool Finish(FileJob& job, uint64_t& size, std::string& error) {
  size = SinkOffset(job.sink);
  // Closing comes before the rename: its result tells whether the data was written, and Windows
  // may refuse to rename an open file.
  if (!CloseSink(job.sink)) {
    std::remove(job.part_path.c_str());
    error = "cannot write '" + job.part_path + "'";
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(job.part_path, job.final_path, ec);
  if (ec) {
    error = "cannot rename '" + job.part_path + "': " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

// Follows the branches of WriteVisual. A type 0 visual without extras takes 32 + 52 = 84 bytes, or
// 92 when split; an unsplit type 11 without swidata 32 + 112 + 52 + 12 = 208; a type 1 with 3
// children 52 + 8 + 4 + 12 = 76.
uint32_t ObjectSize(const Visual& vis) {
  if (vis.type == 1) return 8 + kHeadBytes + 8 + 4 + 4 * static_cast<uint32_t>(vis.children.size());
  uint32_t n = vis.split ? 2 * (8 + 12) : 8 + 24;
  if (vis.swidata) n += 8 + SwiDataBytes(vis);
  if (IsTree(vis)) n += 8 + kTreeDefBytes;
  n += 8 + kHeadBytes;
  if (vis.type == 11) n += 8 + 4;
  return n;
}

bool WriteLevel(const Plan& plan, WrittenSizes& sizes, std::string& error) {
  // Checked before the disk is touched, so a plan refused here leaves the folder as it was.
  if (!Fits(ShaderChunkBytes(plan), error, "shader") ||
      !Fits(VisualChunkBytes(plan), error, "visuals") ||
      !Fits(VertexChunkBytes(plan), error, "vertex buffer") ||
      !Fits(IndexChunkBytes(plan), error, "index buffer"))
    return false;

  std::filesystem::path dir(plan.opt.out_dir);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create folder '" + plan.opt.out_dir + "': " + ec.message();
    return false;
  }

  int32_t version = plan.opt.version;
  FileJob level;
  if (!Begin(level, dir, "level", error)) return false;
  WriteVersionChunk(level.sink, version);
  WriteShaderChunk(level.sink, plan);
  WriteVisualChunk(level.sink, plan);
  WriteLightChunk(level.sink, plan);
  WriteCrownChunk(level.sink, plan);
  if (!HasGeomFile(version)) {
    // The SWI table comes ahead of the indices here, as the index chunk applies it last.
    WriteVertexChunk(level.sink, plan);
    WriteSwiChunk(level.sink, plan);
    WriteIndexChunk(level.sink, plan);
  }
  if (!Finish(level, sizes.level, error)) return false;

  // sizes.geom is set only in this branch; otherwise it keeps the caller's value, 0 by default.
  if (HasGeomFile(version)) {
    FileJob geom;
    if (!Begin(geom, dir, "level.geom", error)) return false;
    WriteVersionChunk(geom.sink, version);
    WriteVertexChunk(geom.sink, plan);
    WriteIndexChunk(geom.sink, plan);
    // After the indices, so that the table applies to records that already hold their copies.
    WriteSwiChunk(geom.sink, plan);
    if (!Finish(geom, sizes.geom, error)) return false;
  } else {
    // A stale geometry file from an earlier run would describe another level.
    std::filesystem::remove(dir / "level.geom", ec);
  }

  FileJob cform;
  if (!Begin(cform, dir, "level.cform", error)) return false;
  WriteCform(cform.sink, plan);
  return Finish(cform, sizes.cform, error);
}

}  // namespace morvane::mklevel
