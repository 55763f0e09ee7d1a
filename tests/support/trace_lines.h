#pragma once
// Pieces of the trace for composing expected ones: the driver's fixed lines, the two lines every
// chunk begins with, and what an empty conversion prints.
#include <cstdint>
#include <cstdio>
#include <string>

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
inline const std::string kEmptyLevel = "ERR: 'level' is empty.\n";
inline const std::string kEmptyGeom = "ERR: 'level.geom' is empty.\n";
inline const std::string kLevelStart =
    "------------------------------\nLoading spatial-DB (level)...\n";
inline const std::string kGeomStart =
    "------------------------------\nLoading geometry (level.GEOM)...\n";
inline const std::string kCformStart =
    "------------------------------\nLoading CFORM (level.CFORM)...\n";
inline const std::string kLoadingOk = "loading OK\n";

// The chunk loop's line for a chunk header, its size as the header gives it.
inline std::string ChunkHeaderLine(uint16_t type, uint16_t compress, uint32_t size) {
  char text[64];
  std::snprintf(text, sizeof text, "Type 0x%04X, compress 0x%04X, size %d\n", type, compress,
                static_cast<int32_t>(size));
  return text;
}

// DecodeChunk's entry line: the type without its high word, and the payload's length.
inline std::string DecodeEntryLine(uint32_t lev_blk, size_t len) {
  char text[64];
  std::snprintf(text, sizeof text, " DecodeChunk(0x%04X, 0x%08X)\n", lev_blk & 0xFFFF,
                static_cast<uint32_t>(len));
  return text;
}

// Both, for a chunk whose payload is all there.
inline std::string ChunkLines(uint16_t type, uint16_t compress, uint32_t size) {
  return ChunkHeaderLine(type, compress, size) + DecodeEntryLine(type, size);
}

// What the writer prints for a model without children.
inline std::string EmptyModelLines(const std::string& dest) {
  return "creating '" + dest + "'\nmaking 0 blocks\n\nwriting '" + dest + "' [v 0, i 0] OK\n";
}

// What a normal conversion of a level without objects prints after loading.
inline std::string EmptyNormalConversion(const std::string& dest) {
  return "level parse complete\n\n" + EmptyModelLines(dest);
}

// The same for an optimized conversion.
inline std::string EmptyOptimizedConversion(const std::string& dest) {
  return " compacting (full): first pass\n"
         " compacting (full): second pass\n"
         "parse complete\n" +
         EmptyModelLines(dest);
}

}  // namespace morvane::test
