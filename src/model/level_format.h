#pragma once
// The numbers of the level files: chunk types, the visuals chunk's sub-chunk ids, visual types,
// and the vertex declaration's element types and usages. They live in the model, the lowest
// layer, because the visual rules here and the vertex decoder need them as much as the level
// readers do.
#include <cstdint>

namespace morvane {

// Chunk types of `level` and `level.geom`: the low 16 bits of a chunk id.
enum ChunkType : uint32_t {
  kChunkVersion = 1,
  kChunkShaders = 2,
  kChunkVisuals = 3,
  kChunkLights = 6,
  kChunkCrowns = 7,
  kChunkVertexBuffers = 9,
  kChunkIndexBuffers = 10,
  kChunkSwiBuffers = 11,
  kChunkSkipped = 255,  // what a compressed chunk is read as
};
// Chunk types whose payload is passed over without a line.
inline constexpr uint32_t kSkippedChunks[] = {4, 5, 8, 14, kChunkSkipped};
// The high 16 bits of the id of a compressed chunk.
inline constexpr uint32_t kCompressedChunk = 0x8000;
// Levels of these versions number their vertex and index buffer chunks the other way round.
inline constexpr int32_t kFirstSwappedVersion = 10;
inline constexpr int32_t kLastSwappedVersion = 12;
inline constexpr int32_t kFirstSupportedVersion = 10;
// Levels of later versions keep their geometry in `level.geom`.
inline constexpr int32_t kLastVersionWithoutGeom = 12;

// Sub-chunk ids of the visuals chunk, by the names of their trace lines.
enum SubChunk : uint32_t {
  MT4_HEAD = 1,
  OGF4_SWIDATA = 6,
  OGF4_VCONTAINER = 7,
  OGF4_ICONTAINER = 8,
  OGF4_CHILDREN_L = 10,
  kUnhandledCloser = 11,  // closes visuals of type 6 and has no reader: read as unknown
  OGF4_TREEDEF2 = 12,
  MT4_SWICNTR = 20,
  OGF4_GCONTAINER = 21,
  OGF4_FASTPATH = 22,
};
// A larger id is an object's start misread as a sub-chunk.
inline constexpr uint32_t kLastSubChunkId = 255;

// Visual types of an MT4_HEAD.
enum VisualType : uint8_t {
  kVisualMesh = 0,
  kVisualGroup = 1,  // children only
  kVisualProgressive = 2,
  kVisualType6 = 6,
  kVisualTree = 7,
  kVisualTreeSwi = 11,  // a tree closed by its MT4_SWICNTR
};

// Element types and usages of a vertex declaration, by the names of the format.
enum DeclType : uint8_t { FLOAT2 = 1, FLOAT3 = 2, D3DCOLOR = 4, SHORT2 = 6, SHORT4 = 7 };
enum DeclUsage : uint8_t {
  POSITION = 0,
  NORMAL = 3,
  TEXCOORD = 5,
  TANGENT = 6,
  BINORMAL = 7,
  COLOR = 10,
};
// The stream number that ends a declaration.
inline constexpr uint16_t kDeclarationEnd = 0x00FF;

}  // namespace morvane
