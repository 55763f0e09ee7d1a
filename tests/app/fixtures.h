#pragma once
// What the end-to-end tests share: the driver's fixed lines, for composing expected traces, and
// a small level that has every kind of chunk.
#include <cstdint>
#include <cstdio>
#include <string>

#include "levelkit/level_builder.h"

namespace morvane::test {

inline const std::string kBanner = "Trelix level (2xxx+) parser-converter [201106xx]\n";
inline const std::string kUsage =
    "usage: morvane < mode > [ destfile.ogf ]\n"
    "\tmode: 0/1 - conv: normal/optimized, 0/2 - lods_fake/no_lods_fake,\n"
    "\t0/4 - no_lmap/lmap, 0/8 - convert/dump only\n"
    "\tdestfile.ogf: destination file (modes 0-7 only)\n"
    "\n";
inline const std::string kNoDestination = "Trelix MORVANE: no arguments given in mode(s) 0 - 7.\n";
inline const std::string kNoLevel = "ERR: cannot open 'level'.\n";
inline const std::string kNoGeom = "ERR: cannot open 'level.GEOM'.\n";
inline const std::string kLevelStart =
    "------------------------------\nLoading spatial-DB (level)...\n";
inline const std::string kGeomStart =
    "------------------------------\nLoading geometry (level.GEOM)...\n";
inline const std::string kCformStart =
    "------------------------------\nLoading CFORM (level.CFORM)...\n";
inline const std::string kLoadingOk = "loading OK\n";

// The driver's line for a chunk header and the decoder's entry line that follows it.
inline std::string ChunkLines(uint16_t type, uint16_t compress, uint32_t size) {
  char text[128];
  std::snprintf(text, sizeof text,
                "Type 0x%04X, compress 0x%04X, size %d\n DecodeChunk(0x%04X, 0x%08X)\n", type,
                compress, static_cast<int32_t>(size), type, size);
  return text;
}

// What a normal conversion of a level without objects prints after loading.
inline std::string EmptyNormalConversion(const std::string& dest) {
  return "level parse complete\n"
         "\n"
         "creating '" +
         dest +
         "'\n"
         "making 0 blocks\n"
         "\nwriting '" +
         dest + "' [v 0, i 0] OK\n";
}

// The same for an optimized conversion.
inline std::string EmptyOptimizedConversion(const std::string& dest) {
  return " compacting (full): first pass\n"
         " compacting (full): second pass\n"
         "parse complete\n"
         "creating '" +
         dest +
         "'\n"
         "making 0 blocks\n"
         "\nwriting '" +
         dest + "' [v 0, i 0] OK\n";
}

// A model file without children: header chunk, description chunk, empty children chunk.
inline constexpr size_t kEmptyModelSize = 178;

// Version 14 with one chunk of every kind: a shader table of two entries, a kept object of shader
// id 2 (whose entry has a lightmap name) and a hierarchy object, one light, one crown, a skipped
// and an unknown chunk; level.geom with one vertex, index and SWI block; a level.cform header.
inline levelkit::LevelBuilder SmallCompleteLevel() {
  using namespace levelkit;
  return LevelBuilder()
      .Version(14)
      .Shaders({"default/stone", "lm_sh/wood,lmap_3,extra"})
      .Visuals({Object(0)
                    .GContainer(0, 0, 3, 0, 0, 3)
                    .Head(0, 2, {0, 0, 0, 1, 1, 0}, {0.5f, 0.5f, 0}, 0.75f),
                Object(7).Head(1, 0).ChildrenL({5, 6, 7})})
      .Lights({{3, 1, {1.5f, -2, 100}, {0, -1, 0}}})
      .Crowns({{{0.25f, 0, -4}, 123.456f, -7}})
      .Chunk(8, {1, 2, 3, 4, 5})
      .Chunk(16, {0xAB, 0xCD})
      .GeomVertexBuffers({VBlock(PlainDecl())
                              .Plain({0, 0, 0}, {0, 0, 1}, {0, 0})
                              .Plain({1, 0, 0}, {0, 0, 1}, {1, 0})
                              .Plain({0, 1, 0}, {0, 0, 1}, {0, 1})})
      .GeomIndexBuffers({IBlock({0, 1, 2})})
      .GeomSwiBuffers({SwiBlock(0, 1).Record(3, 5)})
      .Cform({0, 0, 0, 1, 1, 0}, 3, 1, 0x12);
}

}  // namespace morvane::test
