#pragma once
// The model file's layout in one place, for the writers and the reader alike: chunk ids, the
// sizes of the fixed parts, the vertex format and the limits that a u32 chunk size sets.
#include <cstdint>

namespace morvane {

inline constexpr uint32_t kOgfHeaderId = 1;
inline constexpr uint32_t kOgfTextureId = 2;
inline constexpr uint32_t kOgfVerticesId = 3;
inline constexpr uint32_t kOgfIndicesId = 4;
inline constexpr uint32_t kOgfChildrenId = 9;
inline constexpr uint32_t kOgfDescriptionId = 18;

inline constexpr uint32_t kOgfChunkHeaderSize = 8;  // u32 id, u32 size
inline constexpr uint32_t kOgfVisualHeaderSize = 44;
inline constexpr uint8_t kOgfFormatVersion = 4;

// Position, normal and one set of texture coordinates: eight floats.
inline constexpr uint32_t kOgfVertexFormat = 0x112;
inline constexpr uint32_t kOgfVertexSize = 32;
inline constexpr uint32_t kOgfIndexSize = 2;
// The vertices chunk starts with its format and count, the indices chunk with its count.
inline constexpr uint32_t kOgfVerticesPrefix = 8;
inline constexpr uint32_t kOgfIndicesPrefix = 4;

inline constexpr uint64_t kOgfMaxChunkSize = UINT32_MAX;
inline constexpr uint32_t kOgfMaxVertices =
    static_cast<uint32_t>((kOgfMaxChunkSize - kOgfVerticesPrefix) / kOgfVertexSize);
inline constexpr uint32_t kOgfMaxIndices =
    static_cast<uint32_t>((kOgfMaxChunkSize - kOgfIndicesPrefix) / kOgfIndexSize);

// A child's four chunk headers, its visual header, the names' two NULs and both prefixes.
inline constexpr uint32_t kOgfChildFixedSize =
    4 * kOgfChunkHeaderSize + kOgfVisualHeaderSize + 2 + kOgfVerticesPrefix + kOgfIndicesPrefix;
static_assert(kOgfChildFixedSize == 90);

// The payload of a child chunk (without its own header); past kOgfMaxChunkSize it cannot be
// written.
constexpr uint64_t OgfChildSize(uint64_t texture_len, uint64_t shader_len, uint64_t vertices,
                                uint64_t indices) {
  return kOgfChildFixedSize + texture_len + shader_len + uint64_t{kOgfVertexSize} * vertices +
         uint64_t{kOgfIndexSize} * indices;
}

}  // namespace morvane
