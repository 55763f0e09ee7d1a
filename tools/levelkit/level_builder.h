#pragma once
// Level kit: writes the level files `level`, `level.geom` and `level.cform` from a description
// that reads like the format. The common case is one expression:
//
//   using namespace levelkit;
//   LevelBuilder()
//       .Version(14)
//       .Shaders({"def/tex", "sh/brick,lmap_1"})                 // textures = 3, entry 0 empty
//       .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(/*type*/ 0, /*sh_id*/ 1)})
//       .GeomVertexBuffers({VBlock(PlainDecl()).Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
//                                              .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
//                                              .Plain({0, 0, 1}, {0, 1, 0}, {0, 1})})
//       .GeomIndexBuffers({IBlock({0, 1, 2})})
//       .Cform({0, 0, 0, 1, 1, 1}, /*verts*/ 3, /*faces*/ 1)      // bbox min, max
//       .WriteTo(dir);                    // or LevelBytes() / GeomBytes() / CformBytes()
//
// - Chunks land in their file in the order they are added. Methods without a prefix write to
//   `level`, those starting with Geom to `level.geom`. `level` is always written (possibly empty);
//   `level.geom` only when a Geom method was called (EmptyGeom() for an empty one); `level.cform`
//   only when a Cform method was called (CformLength(n) cuts it or pads it with zeros).
// - Objects take their sub-chunks in file order: Head, VContainer, IContainer, GContainer,
//   SwiData, ChildrenL, TreeDef2, SwiCntr, FastPath(Object().GContainer(...)...), Raw(id, bytes).
// - Vertex blocks: VBlock(PlainDecl()).Plain(...), VBlock(CompressedDecl()).Compressed(...), or
//   any declaration, e.g. VBlock({El(d3d::kFloat2, d3d::kPosition)}).F32({1, 2}), with the
//   values appended by F32 / U8x4 / I16x2 / I16x4 in the order the elements are read.
// - Damaged files: LastCompress(0x8000) sets the compression word of the chunk just added,
//   LastSize(n) its declared size, LastType(t) its type; RawBytes()/GeomRawBytes() append bytes
//   with no chunk header (a truncated header, trailing junk). Every count field the format has
//   (textures, numvblocks, vertex count, indexes, swicnt, obj_size, sub-chunk sizes) is computed
//   from what was given and can be overridden.
// - VertexBuffers/IndexBuffers use chunk types 9 and 10, swapped to 10 and 9 when the latest
//   Version() before them is 10 to 12, so that the program reads them as what their name says.
//   Chunk(type, payload) writes exactly the type given.
// - The Encode* functions give bare payloads, for unit tests that feed one chunk to a reader.
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "levelkit/byte_writer.h"

namespace levelkit {

// ---- Visuals (chunk 3): objects made of sub-chunks -------------------------------------------

namespace subchunk {
constexpr uint32_t kHead = 1;         // MT4_HEAD
constexpr uint32_t kSwiData = 6;      // OGF4_SWIDATA
constexpr uint32_t kVContainer = 7;   // OGF4_VCONTAINER
constexpr uint32_t kIContainer = 8;   // OGF4_ICONTAINER
constexpr uint32_t kChildrenL = 10;   // OGF4_CHILDREN_L
constexpr uint32_t kTreeDef2 = 12;    // OGF4_TREEDEF2
constexpr uint32_t kSwiCntr = 20;     // MT4_SWICNTR
constexpr uint32_t kGContainer = 21;  // OGF4_GCONTAINER
constexpr uint32_t kFastPath = 22;    // OGF4_FASTPATH
}  // namespace subchunk

// One visual: u32 object number, u32 obj_size, then the sub-chunks in the order they are added.
// obj_size is the byte count of the sub-chunks (8-byte headers included) unless ObjSize() is set.
// An Object with no number to speak of also serves as the list of sub-chunks inside FastPath().
class Object {
 public:
  explicit Object(uint32_t number = 0) : number_(number) {}

  // 44 bytes: byte 0 (0), u8 visual type, u16 sh_id, bbox min/max, sphere centre, radius.
  Object& Head(uint8_t type, uint16_t sh_id, std::array<float, 6> bbox = {},
               std::array<float, 3> centre = {}, float radius = 0);
  Object& VContainer(uint32_t vb, uint32_t v_off, uint32_t v_cnt);
  Object& IContainer(uint32_t ib, uint32_t i_off, uint32_t i_cnt);
  Object& GContainer(uint32_t vb, uint32_t v_off, uint32_t v_cnt, uint32_t ib, uint32_t i_off,
                     uint32_t i_cnt);
  // 16 zero bytes, u32 record count, u32 offset, u16 faces, 2 zero bytes, then `extra`;
  // the declared size is 28 + extra unless given.
  Object& SwiData(uint32_t count, uint32_t offset, uint16_t faces, const Bytes& extra = {},
                  std::optional<uint32_t> declared_size = {});
  // u32 child count, then the children.
  Object& ChildrenL(const std::vector<uint32_t>& children);
  // 16 floats, then 40 bytes (zeros unless given; padded or cut to 40).
  Object& TreeDef2(const std::array<float, 16>& xform, Bytes tail = {});
  Object& SwiCntr(uint32_t value);
  // A sub-chunk whose payload is `inner`'s sub-chunks (its number and ObjSize are not used).
  Object& FastPath(const Object& inner);
  // Any sub-chunk: the id and the payload as given, declared size = payload unless given.
  Object& Raw(uint32_t id, const Bytes& payload, std::optional<uint32_t> declared_size = {});
  // Bytes with no sub-chunk header, counted in obj_size like sub-chunk bytes.
  Object& RawBytes(const Bytes& bytes);

  // The declared size of the sub-chunk just added (its payload bytes stay as they were).
  Object& LastSize(uint32_t declared_size);
  Object& ObjSize(uint32_t obj_size);

  uint32_t ComputedObjSize() const;
  Bytes SubChunkBytes() const;  // the sub-chunks alone
  Bytes Encode() const;         // object number, obj_size, sub-chunks

 private:
  struct Sub {
    bool has_header;
    uint32_t id;
    Bytes payload;
    std::optional<uint32_t> declared_size;
  };
  Object& Add(uint32_t id, Bytes payload, std::optional<uint32_t> declared_size = {});

  uint32_t number_;
  std::optional<uint32_t> obj_size_;
  std::vector<Sub> subs_;
};

// ---- Vertex buffers (chunk 9): blocks with a D3DVERTEXELEMENT9 declaration ---------------------

namespace d3d {
// D3DDECLTYPE
constexpr uint8_t kFloat1 = 0, kFloat2 = 1, kFloat3 = 2, kFloat4 = 3, kD3dColor = 4, kUbyte4 = 5,
                  kShort2 = 6, kShort4 = 7, kUnused = 17;
// D3DDECLUSAGE
constexpr uint8_t kPosition = 0, kBlendWeight = 1, kBlendIndices = 2, kNormal = 3, kPSize = 4,
                  kTexcoord = 5, kTangent = 6, kBinormal = 7, kTessFactor = 8, kPositionT = 9,
                  kColor = 10, kFog = 11, kDepth = 12, kSample = 13;
}  // namespace d3d

// One D3DVERTEXELEMENT9 record, fields in file order: {stream, offset, type, method, usage, index}.
struct Element {
  uint16_t stream = 0;
  uint16_t offset = 0;
  uint8_t type = 0;
  uint8_t method = 0;
  uint8_t usage = 0;
  uint8_t usage_index = 0;
};
using Decl = std::vector<Element>;

// Stream 0, offset 0, method 0: El(d3d::kFloat3, d3d::kPosition).
Element El(uint8_t type, uint8_t usage, uint8_t usage_index = 0);
// The same elements with each offset set to the sum of the sizes before it.
Decl WithOffsets(Decl decl);
// Bytes the program reads for an element of this type (0 for types it does not decode).
uint32_t ElementSize(uint8_t type);
// FLOAT3 POSITION, FLOAT3 NORMAL, FLOAT2 TEXCOORD0: 32 bytes a vertex.
Decl PlainDecl();
// FLOAT3 POSITION, D3DCOLOR NORMAL, D3DCOLOR TANGENT, D3DCOLOR BINORMAL, SHORT2 TEXCOORD0,
// SHORT2 TEXCOORD1: 32 bytes a vertex.
Decl CompressedDecl();
// The end record the builder appends: stream 0x00FF, offset 0, type UNUSED, the rest 0.
constexpr Element kDeclEnd{0x00FF, 0, d3d::kUnused, 0, 0, 0};

// Declaration, end record, u32 vertex count, vertex bytes. The count defaults to the vertex bytes
// divided by the declaration's stride (ElementSize of each element; 0 when the stride is 0).
class VBlock {
 public:
  explicit VBlock(Decl decl = {}) : decl_(std::move(decl)) {}

  // Element values, appended to the vertex bytes as they come.
  VBlock& F32(std::initializer_list<float> values);
  VBlock& U8x4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
  VBlock& I16x2(int16_t a, int16_t b);
  VBlock& I16x4(int16_t a, int16_t b, int16_t c, int16_t d);
  VBlock& Vertices(const Bytes& bytes);
  // One vertex of PlainDecl().
  VBlock& Plain(std::array<float, 3> pos, std::array<float, 3> normal, std::array<float, 2> uv);
  // One vertex of CompressedDecl(); colours are the 4 bytes in file order.
  VBlock& Compressed(std::array<float, 3> pos, std::array<uint8_t, 4> normal,
                     std::array<uint8_t, 4> tangent, std::array<uint8_t, 4> binormal,
                     std::array<int16_t, 2> uv, std::array<int16_t, 2> lmap_uv);

  VBlock& Count(uint32_t vertex_count);
  VBlock& EndRecord(Element end);  // instead of kDeclEnd; only its stream marks the end

  uint32_t VertexCount() const;
  Bytes Encode() const;

 private:
  Decl decl_;
  Element end_ = kDeclEnd;
  std::optional<uint32_t> count_;
  Bytes data_;
};

// ---- Index buffers (chunk 10) and SWI buffers (chunk 11) ---------------------------------------

// u32 indexes, then the u16 indices; the count defaults to the indices given.
class IBlock {
 public:
  explicit IBlock(std::vector<uint16_t> indices = {}) : indices_(std::move(indices)) {}
  IBlock& Count(uint32_t indexes);
  Bytes Encode() const;

 private:
  std::vector<uint16_t> indices_;
  std::optional<uint32_t> count_;
};

// 16 ignored bytes, u32 swicnt, then records (u32 offset, u16 triangle count, 2 ignored bytes).
class SwiBlock {
 public:
  SwiBlock() = default;
  SwiBlock(uint32_t offset, uint16_t faces) { Record(offset, faces); }
  SwiBlock& Record(uint32_t offset, uint16_t faces, uint16_t ignored = 0);
  SwiBlock& Count(uint32_t swicnt);  // default: the records given
  SwiBlock& Ignored(std::array<uint32_t, 4> head);
  Bytes Encode() const;

 private:
  struct Rec {
    uint32_t offset;
    uint16_t faces;
    uint16_t ignored;
  };
  std::array<uint32_t, 4> head_{};
  std::optional<uint32_t> count_;
  std::vector<Rec> records_;
};

// ---- Small chunks and level.cform --------------------------------------------------------------

// Light record, 108 bytes: the two ints at 0 and 4, pos at 56, rot at 68, zeros elsewhere.
struct Light {
  int32_t first = 0;
  int32_t type = 0;
  std::array<float, 3> pos{};
  std::array<float, 3> rot{};
};

// Crown record, 18 bytes: pos, a float, a signed 16-bit number.
struct Crown {
  std::array<float, 3> pos{};
  float value = 0;
  int16_t number = 0;
};

// Chunk types (the low 16 bits of a chunk id).
namespace chunk {
constexpr uint16_t kVersion = 1, kShaders = 2, kVisuals = 3, kLights = 6, kCrowns = 7,
                   kVertexBuffers = 9, kIndexBuffers = 10, kSwiBuffers = 11;
constexpr uint16_t kCompressed = 0x8000;  // the compression word the program skips
}  // namespace chunk

// Bare chunk payloads.
Bytes EncodeVersion(int32_t version);
// u32 count (entries + 1 unless given), a zero byte for entry 0, then each entry and a zero byte.
Bytes EncodeShaders(const std::vector<std::string>& entries, std::optional<uint32_t> count = {});
Bytes EncodeLights(const std::vector<Light>& lights, const Bytes& tail = {});
Bytes EncodeCrowns(const std::vector<Crown>& crowns, const Bytes& tail = {});
Bytes EncodeVisuals(const std::vector<Object>& objects);
// Each: u32 block count (the blocks given unless set), then the blocks.
Bytes EncodeVertexBuffers(const std::vector<VBlock>& blocks, std::optional<uint32_t> count = {});
Bytes EncodeIndexBuffers(const std::vector<IBlock>& blocks, std::optional<uint32_t> count = {});
Bytes EncodeSwiBuffers(const std::vector<SwiBlock>& blocks, std::optional<uint32_t> count = {});
// The 36-byte level.cform header; bbox is min x, y, z, then max x, y, z.
Bytes EncodeCform(std::array<float, 6> bbox, int32_t verts = 0, int32_t faces = 0,
                  uint32_t version = 4);
// The 8-byte chunk header and the payload.
Bytes EncodeChunk(uint16_t type, const Bytes& payload, uint16_t compress = 0,
                  std::optional<uint32_t> declared_size = {});

// ---- The level -------------------------------------------------------------------------------

class LevelBuilder {
 public:
  // To `level`.
  LevelBuilder& Version(int32_t version);
  LevelBuilder& VersionRaw(const Bytes& payload);  // a version chunk of any length
  LevelBuilder& Shaders(const std::vector<std::string>& entries,
                        std::optional<uint32_t> textures = {});
  LevelBuilder& Lights(const std::vector<Light>& lights, const Bytes& tail = {});
  LevelBuilder& Crowns(const std::vector<Crown>& crowns, const Bytes& tail = {});
  LevelBuilder& Visuals(const std::vector<Object>& objects);
  LevelBuilder& VertexBuffers(const std::vector<VBlock>& blocks,
                              std::optional<uint32_t> numvblocks = {});
  LevelBuilder& IndexBuffers(const std::vector<IBlock>& blocks,
                             std::optional<uint32_t> numiblocks = {});
  LevelBuilder& SwiBuffers(const std::vector<SwiBlock>& blocks,
                           std::optional<uint32_t> numswiblocks = {});
  LevelBuilder& Chunk(uint16_t type, const Bytes& payload);
  LevelBuilder& RawBytes(const Bytes& bytes);

  // To `level.geom`.
  LevelBuilder& GeomVertexBuffers(const std::vector<VBlock>& blocks,
                                  std::optional<uint32_t> numvblocks = {});
  LevelBuilder& GeomIndexBuffers(const std::vector<IBlock>& blocks,
                                 std::optional<uint32_t> numiblocks = {});
  LevelBuilder& GeomSwiBuffers(const std::vector<SwiBlock>& blocks,
                               std::optional<uint32_t> numswiblocks = {});
  LevelBuilder& GeomChunk(uint16_t type, const Bytes& payload);
  LevelBuilder& GeomRawBytes(const Bytes& bytes);
  LevelBuilder& EmptyGeom();  // write level.geom even with nothing in it

  // `level.cform`: the header, or any bytes; then optionally more bytes, or cut (or zero-padded)
  // to a length.
  LevelBuilder& Cform(std::array<float, 6> bbox, int32_t verts = 0, int32_t faces = 0,
                      uint32_t version = 4);
  LevelBuilder& CformRaw(const Bytes& bytes);
  LevelBuilder& CformExtra(const Bytes& bytes);
  LevelBuilder& CformLength(size_t length);

  // The chunk just added (not RawBytes).
  LevelBuilder& LastCompress(uint16_t word);
  LevelBuilder& LastSize(uint32_t declared_size);
  LevelBuilder& LastType(uint16_t type);

  Bytes LevelBytes() const;
  Bytes GeomBytes() const;
  Bytes CformBytes() const;
  bool HasGeom() const { return has_geom_; }
  bool HasCform() const { return cform_.has_value(); }

  // Writes level, and level.geom and level.cform when they were set, into an existing folder;
  // throws std::runtime_error when a file cannot be written.
  void WriteTo(const std::filesystem::path& folder) const;

 private:
  struct Piece {
    bool geom;
    bool has_header;
    uint16_t type;
    uint16_t compress;
    Bytes payload;
    std::optional<uint32_t> declared_size;
  };
  LevelBuilder& Add(bool geom, uint16_t type, Bytes payload);
  Piece& Last();
  uint16_t VertexType() const;
  uint16_t IndexType() const;
  Bytes FileBytes(bool geom) const;

  std::vector<Piece> pieces_;
  int32_t version_ = 0;  // the latest Version(), for the 9/10 swap of versions 10 to 12
  bool has_geom_ = false;
  std::optional<Bytes> cform_;
};

}  // namespace levelkit
