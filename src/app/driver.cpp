#include "app/driver.h"

#include <cctype>
#include <cstdlib>

#include "app/version.h"
#include "convert/compaction.h"
#include "convert/face_normals.h"
#include "convert/texture_binding.h"
#include "level/chunk_loop.h"
#include "ogf/compacted_writer.h"
#include "ogf/ogf_format.h"
#include "ogf/ogf_writer.h"
#include "platform/cursor.h"
#include "platform/file_input.h"

namespace morvane {

namespace {

// One level file: mapped from the folder, or borrowed from memory. A dump reads only the
// structure, so its pages are mapped on demand; a conversion reads nearly all of them.
struct LevelFile {
  FileBytes mapped;
  Cursor bytes;
  std::optional<FileId> id;  // where it lies on disk, when it does
};

bool OpenLevelFile(const RunRequest& rq, const char* name,
                   const std::optional<std::vector<uint8_t>> MemoryLevel::*member, LevelFile& f,
                   bool populate) {
  if (rq.memory_level) {
    const auto& bytes = rq.memory_level->*member;
    if (!bytes) return false;
    f.bytes = Cursor(bytes->data(), bytes->size());
    return true;
  }
  if (!ReadWholeFile(name, f.mapped, populate)) return false;
  f.bytes = Cursor(f.mapped.data, f.mapped.size);
  f.id = f.mapped.id;
  return true;
}

// What loading leaves for the conversion. The chunked files stay open to the end: records may
// keep their vertices packed in them.
struct Loaded {
  LevelFile level;
  LevelFile geom;
  float bbox[6] = {0, 0, 0, 0, 0, 0};
  std::vector<FileId> inputs;  // the files read, which the model may never replace
};

void PrintUsage(FILE* out) {
  std::fputs(
      // clang-format off
      "usage: morvane < mode > [ destfile.ogf ]\n\tmode: 0/1 - conv: normal/optimized, 0/2 - lods_fake/no_lods_fake,\n\t0/4 - no_lmap/lmap, 0/8 - convert/dump only\n\tdestfile.ogf: destination file (modes 0-7 only)\n\n",
      // clang-format on
      out);
}

// The one line that follows a wrong argument on standard error.
constexpr const char* kUsageHint =
    "usage: morvane < mode > [ destfile.ogf ] (morvane --help for more)\n";

// An option is a dash and a letter, or two dashes; "-1" and "-" are read as mode numbers.
bool IsUnknownOption(const std::string& arg) {
  if (arg == "--help" || arg == "-h" || arg.size() < 2 || arg[0] != '-') return false;
  return arg[1] == '-' || std::isalpha(static_cast<unsigned char>(arg[1]));
}

// A run that completes ends with status 2 when it printed a warning, so that scripts see damage.
int Completed(const LevelModel& m) {
  return m.warnings ? 2 : 0;
}

// Reads the mode's flags and the destination; false, with the message printed, when a conversion
// mode has no destination.
bool ReadArguments(LevelModel& m, const std::vector<std::string>& args, std::string& dest) {
  // The mode is read as atoi reads it; only its low byte counts.
  long mode = std::strtol(args[0].c_str(), nullptr, 10);
  uint8_t low = static_cast<uint8_t>(static_cast<unsigned long>(mode));
  m.optimized = (low & 1) != 0;
  m.no_lods_fake = (low & 2) != 0;
  m.use_lmap = (low & 4) != 0;
  if (low >= 8) return true;
  if (args.size() < 2) {
    std::fprintf(m.out, "Trelix MORVANE: no arguments given in mode(s) 0 - 7.\n");
    return false;
  }
  dest = args[1];
  m.convert = true;
  return true;
}

// One file's reading between its loading lines; the file becomes one of the run's inputs.
template <typename Read>
void LoadFile(LevelModel& m, Loaded& l, const LevelFile& f, const char* heading, Read read) {
  std::fputs(heading, m.out);
  read();
  std::fprintf(m.out, "loading OK\n");
  if (f.id) l.inputs.push_back(*f.id);
}

// A file that changed while it was read ends the run as one that cannot be opened does.
bool Unread(LevelModel& m, const LevelFile& f, const char* name, const char* cannot_open) {
  if (f.mapped.changed) {
    std::fprintf(m.out, "ERR: '%s' changed while it was read.\n", name);
  } else {
    std::fputs(cannot_open, m.out);
  }
  return false;
}

// level, level.geom when the version asks for it, and the level.cform header; false, with the
// message printed, when a needed file cannot be opened or changed while it was read.
bool Load(LevelModel& m, const RunRequest& rq, Loaded& l) {
  if (!OpenLevelFile(rq, "level", &MemoryLevel::level, l.level, m.convert)) {
    return Unread(m, l.level, "level", "ERR: cannot open 'level'.\n");
  }
  LoadFile(m, l, l.level, "------------------------------\nLoading spatial-DB (level)...\n",
           [&] { ReadChunks(m, l.level.bytes, "level"); });
  if (m.level_version > 12) {
    if (!OpenLevelFile(rq, "level.geom", &MemoryLevel::geom, l.geom, false)) {
      return Unread(m, l.geom, "level.geom", "ERR: cannot open 'level.GEOM'.\n");
    }
    LoadFile(m, l, l.geom, "------------------------------\nLoading geometry (level.GEOM)...\n",
             [&] { ReadChunks(m, l.geom.bytes, "level.geom"); });
  }
  LevelFile cform;
  if (OpenLevelFile(rq, "level.cform", &MemoryLevel::cform, cform, false)) {
    LoadFile(m, l, cform, "------------------------------\nLoading CFORM (level.CFORM)...\n",
             [&] { ReadCformHeader(m, cform.bytes, l.bbox); });
  } else if (cform.mapped.changed) {
    return Unread(m, cform, "level.cform", "");
  }
  return true;
}

int TooBig(LevelModel& m, const std::string& dest) {
  std::fprintf(m.out, "ERR: the model for '%s' would exceed 4 GiB.\n", dest.c_str());
  return 1;
}

int ConvertNormal(LevelModel& m, const RunRequest& rq, const std::string& dest, const Loaded& l) {
  BindTextures(m);
  FreeTextureTable(m);
  // Checked before the normals are made: they may unpack every record's vertices.
  if (ChildrenSize(m) > kOgfMaxChunkSize) return TooBig(m, dest);
  MakeFaceNormals(m);
  bool written = WriteOgf(m, dest, l.bbox, rq.memory_output, l.inputs, FaceNormals);
  FreeObjectTable(m);
  return written ? Completed(m) : 1;
}

int ConvertOptimized(LevelModel& m, const RunRequest& rq, const std::string& dest,
                     const Loaded& l) {
  // Records that all name one large block would merge into more than any model file can hold.
  if (MergedVertexCount(m) > kOgfMaxVertices) return TooBig(m, dest);
  CompactByTexture(m);
  FreeTextureTable(m);
  FreeObjectTable(m);
  return WriteCompactedOgf(m, dest, l.bbox, rq.memory_output, l.inputs) ? Completed(m) : 1;
}

}  // namespace

int Run(LevelModel& m, const RunRequest& rq) {
  m.out = rq.out;
  m.key_wait = rq.key_wait;
  if (!rq.args.empty() && rq.args[0] == "--version") {
    std::fprintf(m.out, "morvane %s\n", MORVANE_VERSION);
    return 0;
  }
  if (!rq.args.empty() && IsUnknownOption(rq.args[0])) {
    std::fprintf(rq.err, "morvane: unknown option '%s'\n%s", rq.args[0].c_str(), kUsageHint);
    return 1;
  }
  std::fprintf(m.out, "Trelix level (2xxx+) parser-converter [201106xx]\n");
  if (rq.args.empty()) {
    PrintUsage(m.out);
    return 1;
  }
  if (rq.args[0] == "--help" || rq.args[0] == "-h") {
    PrintUsage(m.out);
    return 0;
  }
  std::string dest;
  if (!ReadArguments(m, rq.args, dest)) return 1;
  Loaded loaded;
  if (!Load(m, rq, loaded)) return 1;
  if (!m.convert) return Completed(m);
  return m.optimized ? ConvertOptimized(m, rq, dest, loaded) : ConvertNormal(m, rq, dest, loaded);
}

}  // namespace morvane
