#include "app/driver.h"

#include <cstdlib>

#include "app/version.h"
#include "convert/compaction.h"
#include "convert/face_normals.h"
#include "convert/texture_binding.h"
#include "level/decode_chunk.h"
#include "level/warnings.h"
#include "ogf/compacted_writer.h"
#include "ogf/ogf_writer.h"
#include "platform/cursor.h"
#include "platform/file_input.h"

namespace morvane {

namespace {

// One level file: mapped from the folder, or borrowed from memory. A dump reads only the
// structure, so its pages are mapped on demand; a conversion reads nearly all of them.
struct LevelFile {
  FileBytes mapped;
  const uint8_t* data = nullptr;
  size_t size = 0;
  FileId id;
  bool on_disk = false;
};

bool OpenLevelFile(const RunRequest& rq, const char* name,
                   const std::optional<std::vector<uint8_t>> MemoryLevel::*member, LevelFile& f,
                   bool populate) {
  if (rq.memory_level) {
    const auto& bytes = rq.memory_level->*member;
    if (!bytes) return false;
    f.data = bytes->data();
    f.size = bytes->size();
    return true;
  }
  if (!ReadWholeFile(name, f.mapped, populate)) return false;
  f.id = f.mapped.id;
  f.on_disk = true;
  f.data = f.mapped.data;
  f.size = f.mapped.size;
  return true;
}

// Walks a level file chunk by chunk; every chunk's reader sees exactly its payload.
void ChunkLoop(LevelModel& m, const LevelFile& lf, const char* name) {
  Cursor file(lf.data, lf.size);
  while (file.left() > 0) {
    size_t at = file.pos();
    if (!file.has(8)) {
      Warn(m, "!!! %s: %zu bytes at offset %zu are too few for a chunk header\n", name, file.left(),
           at);
      break;
    }
    uint32_t id = file.u32();
    uint32_t size = file.u32();
    std::fprintf(m.out, "Type 0x%04X, compress 0x%04X, size %d\n", id & 0xFFFF, id >> 16,
                 static_cast<int32_t>(size));
    bool cut = size > file.left();
    uint32_t len = size;
    if (cut) {
      Warn(m, "!!! %s: chunk at offset %zu claims %u bytes, only %zu are left\n", name, at, size,
           file.left());
      len = static_cast<uint32_t>(file.left());
    }
    Cursor payload = file.sub(len);
    DecodeChunk(m, id, len, payload);
    if (cut) break;
  }
}

void PrintUsage(FILE* out) {
  std::fputs(
      // clang-format off
      "usage: morvane < mode > [ destfile.ogf ]\n\tmode: 0/1 - conv: normal/optimized, 0/2 - lods_fake/no_lods_fake,\n\t0/4 - no_lmap/lmap, 0/8 - convert/dump only\n\tdestfile.ogf: destination file (modes 0-7 only)\n\n",
      // clang-format on
      out);
}

// A run that completes ends with status 2 when it printed a warning, so that scripts see damage.
int Completed(const LevelModel& m) {
  return m.warnings ? 2 : 0;
}

}  // namespace

int Run(LevelModel& m, const RunRequest& rq) {
  m.out = rq.out;
  m.key_wait = rq.key_wait;
  FILE* out = m.out;
  std::fprintf(out, "Trelix level (2xxx+) parser-converter [201106xx]\n");
  if (rq.args.empty()) {
    PrintUsage(out);
    return 1;
  }
  if (rq.args[0] == "--help" || rq.args[0] == "-h") {
    PrintUsage(out);
    return 0;
  }
  if (rq.args[0] == "--version") {
    std::fprintf(out, "morvane %s\n", MORVANE_VERSION);
    return 0;
  }
  // The mode is read as atoi reads it; only its low byte counts.
  long mode = std::strtol(rq.args[0].c_str(), nullptr, 10);
  uint8_t low = static_cast<uint8_t>(static_cast<unsigned long>(mode));
  m.optimized = (low & 1) != 0;
  m.no_lods_fake = (low & 2) != 0;
  m.use_lmap = (low & 4) != 0;
  std::string dest;
  if (low < 8) {
    if (rq.args.size() < 2) {
      std::fprintf(out, "Trelix MORVANE: no arguments given in mode(s) 0 - 7.\n");
      return 1;
    }
    dest = rq.args[1];
    m.convert = true;
  }
  if (m.convert) CreateObjectTable(m);

  // Both files stay open to the end: records may keep their vertices packed in them.
  LevelFile level;
  LevelFile geom;
  {
    if (!OpenLevelFile(rq, "level", &MemoryLevel::level, level, m.convert)) {
      std::fprintf(out, "ERR: cannot open 'level'.\n");
      return 1;
    }
    std::fprintf(out, "------------------------------\nLoading spatial-DB (level)...\n");
    ChunkLoop(m, level, "level");
    std::fprintf(out, "loading OK\n");
  }
  if (m.level_version > 12) {
    if (!OpenLevelFile(rq, "level.geom", &MemoryLevel::geom, geom, m.convert)) {
      std::fprintf(out, "ERR: cannot open 'level.GEOM'.\n");
      return 1;
    }
    std::fprintf(out, "------------------------------\nLoading geometry (level.GEOM)...\n");
    ChunkLoop(m, geom, "level.geom");
    std::fprintf(out, "loading OK\n");
  }
  // The model may never replace a file the run read, whatever name leads to it.
  std::vector<FileId> inputs;
  if (level.on_disk) inputs.push_back(level.id);
  if (geom.on_disk) inputs.push_back(geom.id);
  float bbox[6] = {0, 0, 0, 0, 0, 0};
  {
    LevelFile cform;
    if (OpenLevelFile(rq, "level.cform", &MemoryLevel::cform, cform, false)) {
      if (cform.on_disk) inputs.push_back(cform.id);
      std::fprintf(out, "------------------------------\nLoading CFORM (level.CFORM)...\n");
      Cursor header(cform.data, cform.size);
      if (header.has(36)) {
        uint32_t version = header.u32();
        int32_t verts = header.i32();
        int32_t faces = header.i32();
        for (float& f : bbox) f = header.f32();
        std::fprintf(out, " version 0x%08X, verts %d faces %d,\n bb(%f,%f,%f)-(%f,%f,%f)\n",
                     version, verts, faces, bbox[0], bbox[1], bbox[2], bbox[3], bbox[4], bbox[5]);
      } else {
        Warn(m, "!!! level.cform: %zu bytes are too few for its 36-byte header\n", cform.size);
      }
      std::fprintf(out, "loading OK\n");
    }
  }
  if (!m.convert) return Completed(m);

  if (!m.optimized) {
    BindTextures(m);
    // Checked before the normals are made: they may unpack every record's vertices.
    if (ChildrenSize(m) > UINT32_MAX) {
      std::fprintf(out, "ERR: the model for '%s' would exceed 4 GiB.\n", dest.c_str());
      return 1;
    }
    MakeFaceNormals(m);
    return WriteOgf(m, dest, bbox, rq.memory_output, inputs) ? Completed(m) : 1;
  }
  if (!CompactByTexture(m, /*defer_fill=*/true)) {
    std::fprintf(out, "ERR: the model for '%s' would exceed 4 GiB.\n", dest.c_str());
    return 1;
  }
  return WriteCompactedOgf(m, dest, bbox, rq.memory_output, inputs) ? Completed(m) : 1;
}

}  // namespace morvane
