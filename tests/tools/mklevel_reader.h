/*
 * Reads a level folder into a LoadedLevel and decodes its vertices, indices and transforms on
 * demand. Load cuts level and the optional level.geom into chunks, takes the version from the
 * first one, and ReadChunks passes each payload to the reader for its type. Problems do not stop
 * the load: Fault keeps the first in error, so a caller must look there before relying on the
 * rest. Vertex and index data stay in the file bytes, and the blocks hold offsets that
 * DecodeVertex and Index follow through vertex_file and index_file.
 */
#pragma once
// A reader of the level files written from their format alone, not from the generator, so that
// a wrong size or range cannot hide in code the two share. Test use only.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace morvane::mklevel_readback {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A little-endian cursor over a window of *b. A read that does not fit sets overrun, moves to the
// end and yields 0, so a caller can read several fields and test the flag once; nothing here
// clears it.
struct Reader {
  const Bytes* b;
  size_t pos = 0;
  // An offset into *b, one past the window's last byte, not a length.
  size_t end = 0;
  bool overrun = false;

  // Subtracting keeps a huge n from wrapping the sum. It needs pos <= end, which U and Skip
  // maintain.
  bool Has(size_t n) const { return n <= end - pos; }
  uint32_t U(int width) {
    if (!Has(width)) {
      overrun = true;
      pos = end;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint32_t{(*b)[pos + i]} << (8 * i);
    pos += width;
    return v;
  }
  uint32_t U32() { return U(4); }
  uint16_t U16() { return static_cast<uint16_t>(U(2)); }
  uint8_t U8() { return static_cast<uint8_t>(U(1)); }
  float F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  void Skip(size_t n) {
    if (!Has(n)) overrun = true;
    pos = Has(n) ? pos + n : end;
  }
};

// The window is not checked against b; the caller must already know that pos + size lies inside
// it.
inline Reader ReaderAt(const Bytes& b, size_t pos, size_t size) {
  return Reader{&b, pos, pos + size};
}

struct Chunk {
  uint32_t type, compress, size;
  size_t payload;  // offset in the file
};

// The chunk container; false when the sizes do not add up to the file length exactly.
inline bool WalkChunks(const Bytes& file, std::vector<Chunk>& out) {
  Reader r = ReaderAt(file, 0, file.size());
  while (r.pos < r.end) {
    if (!r.Has(8)) return false;
    uint32_t id = r.U32(), size = r.U32();
    // Checked before the chunk is recorded, so the payload readers can rely on each recorded range
    // lying in the file. On failure out keeps the chunks found so far.
    if (!r.Has(size)) return false;
    // The first word holds type in its low half and compression in its high half: 0x80000003 is
    // type 3 with compress 0x8000.
    out.push_back({id & 0xFFFF, id >> 16, size, r.pos});
    r.Skip(size);
  }
  return true;
}

struct SubChunk {
  uint32_t id, size;
  size_t payload;
};

struct Object {
  uint32_t number = 0, obj_size = 0;
  std::vector<SubChunk> subs;
  // Stays 0xFF until the head sub-chunk is read; ClosingId knows no closing sub-chunk for that
  // value.
  uint8_t type = 0xFF;
  uint16_t sh_id = 0;
  float bbox[6] = {};
  float xform[16] = {};
  uint32_t range[6] = {};  // vb, v_off, v_cnt, ib, i_off, i_cnt
  bool has_range = false;
  bool swidata = false;
  uint32_t swi_off = 0, swi_tris = 0;
  bool has_swi_idx = false;
  uint32_t swi_idx = 0;
  std::vector<uint32_t> children;
};

struct Element {
  uint8_t type, method, usage, usage_index;
};

// data is an offset into the vertex file and stride the sum of the element sizes, so vertex k
// starts at data + k * stride.
struct VertexBlock {
  std::vector<Element> decl;
  uint32_t count = 0, stride = 0;
  size_t data = 0;
};

struct IndexBlock {
  uint32_t count = 0;
  size_t data = 0;
};

struct SwiBlock {
  uint32_t records = 0, off = 0, tris = 0;
};

struct LoadedLevel {
  Bytes level, geom, cform;
  bool has_geom = false;
  std::vector<Chunk> level_chunks, geom_chunks;
  std::vector<std::string> shader_entries;  // index 0 included
  uint32_t textures = 0;
  std::vector<Object> objects;
  // Points at this object's own level or geom, whichever held the chunk, and stays null when there
  // was none. Copying a LoadedLevel does not re-aim it: the copy still refers to the source's
  // bytes.
  const Bytes* vertex_file = nullptr;
  const Bytes* index_file = nullptr;
  std::vector<VertexBlock> vblocks;
  std::vector<IndexBlock> iblocks;
  std::vector<SwiBlock> swi;
  size_t lights = 0, crowns = 0;
  std::string error;  // first structural fault found
};

// A row is type, method, usage and usage_index, in the order SameDecl compares them.
inline constexpr uint32_t kCompressedTypes[][4] = {{2, 0, 0, 0}, {4, 0, 3, 0}, {4, 0, 6, 0},
                                                   {4, 0, 7, 0}, {6, 0, 5, 0}, {6, 0, 5, 1}};
inline constexpr uint32_t kPlainTypes[][4] = {{2, 0, 0, 0}, {1, 0, 5, 0}};

// 0 means the type has no known size: it adds nothing to the stride, and DecodeVertex reads no
// bytes for it.
inline uint32_t TypeBytes(uint8_t type) {
  switch (type) {
    case 1:
      return 8;
    case 2:
      return 12;
    case 4:
      return 4;
    case 6:
      return 4;
    case 7:
      return 8;
    default:
      return 0;
  }
}

// Position in the list matters: the same elements in another order do not match.
inline bool SameDecl(const std::vector<Element>& decl, const uint32_t (*want)[4], size_t n) {
  if (decl.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (decl[i].type != want[i][0] || decl[i].method != want[i][1] || decl[i].usage != want[i][2] ||
        decl[i].usage_index != want[i][3])
      return false;
  return true;
}

inline bool IsCompressed(const VertexBlock& b) {
  return SameDecl(b.decl, kCompressedTypes, std::size(kCompressedTypes));
}
inline bool IsPlain(const VertexBlock& b) {
  return SameDecl(b.decl, kPlainTypes, std::size(kPlainTypes));
}

// The sub-chunk that closes each visual type, and the payload each known sub-chunk must have.
inline uint32_t ClosingId(uint8_t type) {
  switch (type) {
    case 0:
    case 2:
    case 7:
      return 1;
    case 1:
      return 10;
    case 11:
      return 20;
    default:
      return 0xFFFFFFFF;
  }
}

// Later faults may merely follow from the first, so they are dropped.
inline void Fault(LoadedLevel& lv, const std::string& what) {
  if (lv.error.empty()) lv.error = what;
}

// Follows the converter's end rules: obj_pos counts payloads only, the closing sub-chunk ends
// the object when at most 32 bytes are left, an SWI counter always ends it.
inline bool EndsExactlyAtLastSubChunk(const Object& o) {
  uint32_t obj_pos = 0, last = 0;
  for (size_t i = 0; i < o.subs.size(); ++i) {
    const SubChunk& s = o.subs[i];
    // SWIDATA that would carry the count past obj_size counts as 8 bytes instead of its full size.
    if (s.id == 6)
      obj_pos += obj_pos + s.size > o.obj_size ? 8 : s.size;
    else if (s.id == 10)
      obj_pos += s.size + 16;
    else
      obj_pos += s.size;
    // The type decides the closing sub-chunk, but it applies only from the head onwards, so last
    // stays 0 before that.
    if (s.id == 1) last = ClosingId(o.type);
    // For type 0, a container of 24 and a head of 44 bring obj_pos to 68 against an obj_size of
    // 84. The 16 left are the two sub-chunk headers, and the head is the closing sub-chunk, so the
    // object ends there.
    bool ends = obj_pos == o.obj_size ||
                (s.id == last && obj_pos < o.obj_size && o.obj_size - obj_pos <= 32) ||
                s.id == 20 || obj_pos > o.obj_size;
    // The first end found decides. One before the last sub-chunk would leave the others unread.
    if (ends) return i + 1 == o.subs.size() && obj_pos <= o.obj_size;
  }
  return false;
}

inline void ReadObject(LoadedLevel& lv, const Bytes& f, Object& o) {
  for (const SubChunk& s : o.subs) {
    Reader r = ReaderAt(f, s.payload, s.size);
    // Notes a wrong size but lets the reading go on; r is bounded by the stored size, so a short
    // payload yields zeros and not its neighbour's bytes.
    auto want = [&](uint32_t n) {
      if (s.size != n) Fault(lv, "sub-chunk " + std::to_string(s.id) + " has a wrong size");
    };
    switch (s.id) {
      case 1:
        want(44);
        r.U8();
        o.type = r.U8();
        o.sh_id = r.U16();
        for (float& v : o.bbox) v = r.F32();
        break;
      case 6:
        o.swidata = true;
        r.Skip(16);
        // 16 skipped bytes, 4 for the count and 8 for each record: one record makes 28. The offset
        // and triangle count kept below are the first record's.
        if (r.U32() * 8 + 20 != s.size) Fault(lv, "SWIDATA record count disagrees with its size");
        o.swi_off = r.U32();
        o.swi_tris = r.U16();
        break;
      case 7:
        want(12);
        // Fills the vertex half of range; sub-chunk 8 fills the index half and is the one that
        // sets has_range.
        for (int i = 0; i < 3; ++i) o.range[i] = r.U32();
        break;
      case 8:
        want(12);
        for (int i = 3; i < 6; ++i) o.range[i] = r.U32();
        o.has_range = true;
        break;
      case 21:
        want(24);
        for (uint32_t& v : o.range) v = r.U32();
        o.has_range = true;
        break;
      case 12:
        want(104);
        // The matrix takes 64 of the 104 bytes, and the other 40 are not read.
        for (float& v : o.xform) v = r.F32();
        break;
      case 20:
        want(4);
        o.has_swi_idx = true;
        o.swi_idx = r.U32();
        break;
      case 10: {
        uint32_t n = r.U32();
        if (s.size != 4 + 4 * n) Fault(lv, "CHILDREN_L count disagrees with its size");
        // Testing overrun ends the loop once the payload runs out, however large the stored count
        // is.
        for (uint32_t i = 0; i < n && !r.overrun; ++i) o.children.push_back(r.U32());
        break;
      }
      default:
        Fault(lv, "unexpected sub-chunk " + std::to_string(s.id));
    }
  }
}

inline void ReadVisuals(LoadedLevel& lv, const Bytes& f, const Chunk& c) {
  Reader r = ReaderAt(f, c.payload, c.size);
  while (r.pos < r.end) {
    Object o;
    o.number = r.U32();
    o.obj_size = r.U32();
    // Needed before ReaderAt, which would accept a window past the chunk.
    if (!r.Has(o.obj_size)) return Fault(lv, "object runs past the visuals chunk");
    Reader sub = ReaderAt(f, r.pos, o.obj_size);
    while (sub.pos < sub.end) {
      uint32_t id = sub.U32(), size = sub.U32();
      // A header cut short reads as zeros, and a size of 0 would pass Has, so overrun is tested as
      // well.
      if (sub.overrun || !sub.Has(size)) return Fault(lv, "sub-chunk sizes do not add up");
      o.subs.push_back({id, size, sub.pos});
      sub.Skip(size);
    }
    r.Skip(o.obj_size);
    // Has to run before the end check, which uses the type found here.
    ReadObject(lv, f, o);
    if (!EndsExactlyAtLastSubChunk(o))
      Fault(lv, "object " + std::to_string(o.number) + " does not end at its last sub-chunk");
    lv.objects.push_back(std::move(o));
  }
  if (r.overrun) Fault(lv, "visuals chunk overrun");
}

inline void ReadShaders(LoadedLevel& lv, const Bytes& f, const Chunk& c) {
  Reader r = ReaderAt(f, c.payload, c.size);
  // The stored count is kept as it is, while the entries are cut at zero bytes, so the two can be
  // compared. A count of 2 followed by 00 and s/t 00 gives an empty entry 0 and then s/t.
  lv.textures = r.U32();
  std::string cur;
  for (size_t p = r.pos; p < r.end; ++p) {
    if (f[p] == 0) {
      lv.shader_entries.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(f[p]);
    }
  }
  if (!cur.empty()) Fault(lv, "shader table ends inside an entry");
}

inline void ReadVertexBlocks(LoadedLevel& lv, const Bytes& f, const Chunk& c) {
  lv.vertex_file = &f;
  Reader r = ReaderAt(f, c.payload, c.size);
  uint32_t n = r.U32();
  for (uint32_t b = 0; b < n && !r.overrun; ++b) {
    VertexBlock vb;
    for (;;) {
      uint16_t stream = r.U16();
      r.U16();
      // Braces guarantee that the four reads happen from left to right.
      Element e{r.U8(), r.U8(), r.U8(), r.U8()};
      // The closing record is read whole before the loop ends, which leaves r at the vertex count.
      // Without the overrun test a truncated chunk would loop forever, as its stream reads as 0.
      if (stream == 0xFF || r.overrun) break;
      vb.decl.push_back(e);
      // The stride comes from the element types; the offset stored in each record is skipped.
      // FLOAT3 and FLOAT2 give 12 + 8 = 20.
      vb.stride += TypeBytes(e.type);
    }
    vb.count = r.U32();
    vb.data = r.pos;
    r.Skip(size_t{vb.count} * vb.stride);
    lv.vblocks.push_back(vb);
  }
  if (r.overrun || r.pos != r.end) Fault(lv, "vertex chunk size is not what its blocks take");
}

inline void ReadIndexBlocks(LoadedLevel& lv, const Bytes& f, const Chunk& c) {
  lv.index_file = &f;
  Reader r = ReaderAt(f, c.payload, c.size);
  uint32_t n = r.U32();
  for (uint32_t b = 0; b < n && !r.overrun; ++b) {
    IndexBlock ib;
    ib.count = r.U32();
    ib.data = r.pos;
    r.Skip(size_t{ib.count} * 2);
    lv.iblocks.push_back(ib);
  }
  if (r.overrun || r.pos != r.end) Fault(lv, "index chunk size is not what its blocks take");
}

inline void ReadSwi(LoadedLevel& lv, const Bytes& f, const Chunk& c) {
  Reader r = ReaderAt(f, c.payload, c.size);
  uint32_t n = r.U32();
  for (uint32_t b = 0; b < n && !r.overrun; ++b) {
    r.Skip(16);
    SwiBlock s;
    s.records = r.U32();
    s.off = r.U32();
    s.tris = r.U16();
    r.U16();
    // The first record was read above, so three records leave 16 bytes to pass over.
    r.Skip(size_t{8} * (s.records - 1));
    lv.swi.push_back(s);
  }
  if (r.overrun || r.pos != r.end) Fault(lv, "SWI chunk size is not what its blocks take");
}

inline void ReadChunks(LoadedLevel& lv, const Bytes& f, const std::vector<Chunk>& chunks,
                       int32_t version) {
  bool swap = version >= 10 && version <= 12;
  for (const Chunk& c : chunks) {
    uint32_t type = c.type;
    // Versions 10 to 12 store the vertex and index buffers under each other's number; 19 - type
    // turns 9 into 10 and 10 into 9.
    if (swap && (type == 9 || type == 10)) type = 19 - type;
    if (c.compress != 0) Fault(lv, "compressed chunk");
    switch (type) {
      case 1:
        break;
      case 2:
        ReadShaders(lv, f, c);
        break;
      case 3:
        ReadVisuals(lv, f, c);
        break;
      case 6:
        lv.lights = c.size / 108;
        if (c.size % 108) Fault(lv, "partial light");
        break;
      case 7:
        lv.crowns = c.size / 18;
        if (c.size % 18) Fault(lv, "partial crown");
        break;
      case 9:
        ReadVertexBlocks(lv, f, c);
        break;
      case 10:
        ReadIndexBlocks(lv, f, c);
        break;
      case 11:
        ReadSwi(lv, f, c);
        break;
      default:
        Fault(lv, "unexpected chunk type " + std::to_string(c.type));
    }
  }
}

inline int32_t VersionOf(const Bytes& f, const std::vector<Chunk>& chunks) {
  // -1 stands for a missing version: the first chunk must be of type 1 and exactly 4 bytes long.
  if (chunks.empty() || chunks[0].type != 1 || chunks[0].size != 4) return -1;
  Reader r = ReaderAt(f, chunks[0].payload, 4);
  return static_cast<int32_t>(r.U32());
}

inline LoadedLevel Load(const fs::path& dir) {
  LoadedLevel lv;
  lv.level = ReadBytes(dir / "level");
  lv.cform = ReadBytes(dir / "level.cform");
  lv.has_geom = fs::exists(dir / "level.geom");
  if (lv.has_geom) lv.geom = ReadBytes(dir / "level.geom");
  // An empty or missing level passes this walk, having no chunks to add up, and is caught by the
  // version check below.
  if (!WalkChunks(lv.level, lv.level_chunks)) Fault(lv, "level chunk sizes do not add up");
  if (lv.has_geom && !WalkChunks(lv.geom, lv.geom_chunks))
    Fault(lv, "level.geom chunk sizes do not add up");
  int32_t version = VersionOf(lv.level, lv.level_chunks);
  if (version < 0) Fault(lv, "level does not begin with its version");
  ReadChunks(lv, lv.level, lv.level_chunks, version);
  if (lv.has_geom) {
    // level.geom needs a version chunk of its own, but its chunks are read by the version of level
    // even when the two differ.
    if (VersionOf(lv.geom, lv.geom_chunks) != version)
      Fault(lv, "level.geom does not begin with the same version");
    ReadChunks(lv, lv.geom, lv.geom_chunks, version);
  }
  return lv;
}

// --- Vertices, decoded by the format's rules --------------------------------------------------

// The messages a declaration's vertices bring: one per record read once ten elements are held,
// and one per element of a type without a size, a method other than 0, an unknown usage or a
// second texture set that is not SHORT2.
inline uint32_t DeclarationMessages(const std::vector<Element>& decl) {
  // Ten elements give 1, because the closing record is read with ten held; twelve give 3.
  uint32_t n = decl.size() >= 10 ? static_cast<uint32_t>(decl.size()) - 9 : 0;
  for (const Element& e : decl) {
    bool known_usage = e.usage == 0 || e.usage == 3 || e.usage == 5 || e.usage == 6 ||
                       e.usage == 7 || e.usage == 10;
    n += TypeBytes(e.type) == 0;
    n += e.method != 0;
    // Adds at most 1, so an element can bring up to three messages together with the two lines
    // above.
    n += !known_usage || (e.usage == 5 && e.usage_index == 1 && e.type != 6);
  }
  return n;
}

// The working values that carry from element to element and from vertex to vertex through the
// whole chunk. The format leaves them open until an element sets them: NaN here, so that
// anything made from them shows.
struct WorkingValues {
  // Members are initialised in the order they are declared, so x is NaN before the others copy it.
  float x = std::numeric_limits<float>::quiet_NaN(), y = x, z = x, w = x, t = x, b = x;
};

struct DecodedVertex {
  bool has_pos = false, has_normal = false, has_uv = false, has_lmap = false;
  float pos[3] = {}, normal[3] = {}, uv[2] = {}, lmap[2] = {};
};

inline constexpr float kK1 = std::bit_cast<float>(0x3B808081u);  // nearest to 1/255
inline constexpr float kK2 = std::bit_cast<float>(0x3C008081u);  // nearest to 2/255

// Products and sums in double from the f32 inputs, rounded to f32 once.
inline float Scaled(float a, float add, double scale) {
  // As a normal's byte, 255 gives (255 - 127.5) * 2 / 255, about 1, and 0 gives about -1.
  return static_cast<float>((double{a} + double{add}) * scale);
}

// position_only: stop after the position element, for when nothing else is wanted.
inline DecodedVertex DecodeVertex(const LoadedLevel& lv, const VertexBlock& vb, uint32_t k,
                                  WorkingValues& s, bool position_only = false) {
  Reader r = ReaderAt(*lv.vertex_file, vb.data + size_t{k} * vb.stride, vb.stride);
  auto i16 = [&r] { return static_cast<float>(static_cast<int16_t>(r.U16())); };
  DecodedVertex v;
  for (const Element& e : vb.decl) {
    if (e.type == 1 || e.type == 2) {
      s.x = r.F32();
      s.y = r.F32();
      // FLOAT2 also sets z and w, so no older value shows through.
      s.z = e.type == 2 ? r.F32() : 0.0f;
      s.w = 1.0f;
    } else if (e.type == 4) {
      s.x = r.U8(), s.y = r.U8(), s.z = r.U8(), s.w = r.U8();
    } else if (e.type == 6) {
      // z and w keep what an earlier element, or an earlier vertex, put there.
      s.x = i16(), s.y = i16();
    } else if (e.type == 7) {
      s.x = i16(), s.y = i16(), s.z = i16(), s.w = i16();
    }
    if (e.usage == 0) {
      v.has_pos = true;
      v.pos[0] = s.x, v.pos[1] = s.y, v.pos[2] = s.z;
      if (position_only) break;
    } else if (e.usage == 3) {
      v.has_normal = true;
      // The components are stored in reverse: the third byte becomes x and the first z, so the
      // bytes 255, 128, 0 point along about (-1, 0, 1) before any normalising.
      v.normal[0] = Scaled(s.z, -127.5f, kK2);
      v.normal[1] = Scaled(s.y, -127.5f, kK2);
      v.normal[2] = Scaled(s.x, -127.5f, kK2);
    } else if (e.usage == 6 || e.usage == 7) {
      (e.usage == 6 ? s.t : s.b) = Scaled(s.w, 0.0f, kK1);
    } else if (e.usage == 5 && e.usage_index == 0 && (e.type == 1 || e.type == 6 || e.type == 7)) {
      v.has_uv = true;
      v.uv[0] = s.x, v.uv[1] = s.y;
      // The fourth bytes of usages 6 and 7 supply the fraction, so those elements must come
      // earlier in the declaration. A stored 512 with a byte of 128 gives (512 + 0.502) / 1024,
      // about 0.5005.
      if (e.type == 6) v.uv[0] = Scaled(s.x, s.t, 0x1p-10), v.uv[1] = Scaled(s.y, s.b, 0x1p-10);
      // SHORT4 has no such fraction and twice the divisor: 3072 / 2048 = 1.5.
      if (e.type == 7) v.uv[0] = Scaled(s.x, 0, 0x1p-11), v.uv[1] = Scaled(s.y, 0, 0x1p-11);
    } else if (e.usage == 5 && e.usage_index == 1 && e.type == 6) {
      v.has_lmap = true;
      // Divides by 32768, so 16384 becomes 0.5 and 32767 stays just under 1.
      v.lmap[0] = Scaled(s.x, 0, 0x1p-15);
      v.lmap[1] = Scaled(s.y, 0, 0x1p-15);
    }
  }
  return v;
}

// Every block's vertices in file order, the working values carried through the chunk.
inline std::vector<std::vector<DecodedVertex>> DecodeAllVertices(const LoadedLevel& lv) {
  std::vector<std::vector<DecodedVertex>> out;
  // One set for the whole chunk: decoding a block alone or out of order could give other values
  // where an element relies on earlier ones.
  WorkingValues s;
  for (const VertexBlock& vb : lv.vblocks) {
    out.emplace_back();
    for (uint32_t k = 0; k < vb.count; ++k) out.back().push_back(DecodeVertex(lv, vb, k, s));
  }
  return out;
}

// A position made from the vertex's own bytes alone: one that needs earlier values is NaN.
inline void StoredPosition(const LoadedLevel& lv, const VertexBlock& vb, uint32_t k, float p[3]) {
  // Starting from NaN is what sets this apart from DecodeAllVertices, where an earlier vertex
  // could fill the gap.
  WorkingValues fresh;
  DecodedVertex v = DecodeVertex(lv, vb, k, fresh, true);
  for (int a = 0; a < 3; ++a) p[a] = v.has_pos ? v.pos[a] : std::numeric_limits<float>::quiet_NaN();
}

// k is not checked, so it must be below the block's count.
inline uint16_t Index(const LoadedLevel& lv, const IndexBlock& ib, uint32_t k) {
  Reader r = ReaderAt(*lv.index_file, ib.data + size_t{k} * 2, 2);
  return r.U16();
}

// A tree's transform as the converter applies it: sums formed left to right in double and
// stored as f32, then the fourth column added; normals turn without moving.
inline void TransformPosition(const float m[16], float p[3]) {
  // Copies, because all three sums need the old position while p is being overwritten.
  double x = p[0], y = p[1], z = p[2];
  float x1 = static_cast<float>(x * m[0] + y * m[4] + z * m[8] + m[12]);
  float y1 = static_cast<float>(x * m[1] + y * m[5] + z * m[9] + m[13]);
  float z1 = static_cast<float>(x * m[2] + y * m[6] + z * m[10] + m[14]);
  // The second addition is rounded separately; folding it into the sum above could change the last
  // bit of the result.
  p[0] = static_cast<float>(double{x1} + m[3]);
  p[1] = static_cast<float>(double{y1} + m[7]);
  p[2] = static_cast<float>(double{z1} + m[11]);
}

inline void TransformNormal(const float m[16], float n[3]) {
  double x = n[0], y = n[1], z = n[2];
  // Both m[12] to m[14] and the fourth column are left out, and the result is not brought back to
  // unit length, so a scaling matrix scales the normal too.
  n[0] = static_cast<float>(x * m[0] + y * m[4] + z * m[8]);
  n[1] = static_cast<float>(x * m[1] + y * m[5] + z * m[9]);
  n[2] = static_cast<float>(x * m[2] + y * m[6] + z * m[10]);
}

inline bool IsTree(const Object& o) {
  return o.type == 7 || o.type == 11;
}

// The box of an object's positions, moved by its tree transform the way the converter does.
inline void PositionBox(const LoadedLevel& lv, const Object& o, float box[6]) {
  // The object must have a range that names an existing block and vertices within it; nothing is
  // checked here. With no vertices box is left as it was.
  const VertexBlock& vb = lv.vblocks[o.range[0]];
  for (uint32_t k = 0; k < o.range[2]; ++k) {
    float p[3];
    StoredPosition(lv, vb, o.range[1] + k, p);
    if (IsTree(o)) TransformPosition(o.xform, p);
    for (int a = 0; a < 3; ++a) {
      // The first vertex seeds both corners, so whatever box held before does not count. The
      // minimum goes to 0 to 2 and the maximum to 3 to 5.
      box[a] = k ? std::min(box[a], p[a]) : p[a];
      box[3 + a] = k ? std::max(box[3 + a], p[a]) : p[a];
    }
  }
}

}  // namespace morvane::mklevel_readback
