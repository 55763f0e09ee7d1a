#include "app/driver.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/version.h"
#include "convert/compaction.h"
#include "convert/face_normals.h"
#include "convert/texture_binding.h"
#include "level/chunk_context.h"
#include "level/chunk_loop.h"
#include "model/compacted_model.h"
#include "model/level_format.h"
#include "model/options.h"
#include "ogf/ogf_format.h"
#include "ogf_write/compacted_writer.h"
#include "ogf_write/ogf_writer.h"
#include "platform/cursor.h"
#include "platform/file_input.h"
#include "platform/file_names.h"
#include "platform/trace.h"

namespace morvane {

namespace {

// One level file: mapped from the folder, or borrowed from memory. A dump reads only the
// structure, so its pages are mapped on demand; a conversion reads nearly all of them.
struct LevelFile {
  FileBytes mapped;
  Cursor bytes;
  std::optional<FileId> id;  // where it lies on disk, when it does
};

// A file that is missing under its own name is read under the one name in the folder that
// differs from it only in letter case, when there is one.
bool OpenLevelFile(const RunRequest& rq, const char* name,
                   const std::optional<std::vector<uint8_t>> MemoryLevel::*member, LevelFile& f,
                   bool populate) {
  if (rq.memory_level) {
    const auto& bytes = rq.memory_level->*member;
    if (!bytes) return false;
    f.bytes = Cursor(bytes->data(), bytes->size());
    return true;
  }
  if (!ReadWholeFile(NameIgnoringCase(".", name), f.mapped, populate)) return false;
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

void PrintUsage(Trace& t) {
  // clang-format off
  t.Text("usage: morvane < mode > [ destfile.ogf ]\n\tmode: 0/1 - conv: normal/optimized, 0/2 - lods_fake/no_lods_fake,\n\t0/4 - no_lmap/lmap, 0/8 - convert/dump only\n\tdestfile.ogf: destination file (modes 0-7 only)\n\n");
  // clang-format on
}

// What --help adds after the usage text; the usage text alone is what the level's own runs print.
constexpr const char* kStatusTable =
    "exit status:\n"
    "  0  done, and the trace holds no warning\n"
    "  2  done, but the level is damaged or unusual: the trace holds a warning (a line that\n"
    "     begins with !!!, ERR:, should not get here, unsupported version or obj ended beyond\n"
    "     limit); the model holds what could be read\n"
    "  1  not done: a wrong argument, a level file missing or empty, a destination that cannot\n"
    "     be written, or a model too big for the format; no model is written\n";

// The one line that follows a wrong argument on standard error.
constexpr const char* kUsageHint =
    "usage: morvane < mode > [ destfile.ogf ] (morvane --help for more)\n";

// An option is a dash and a letter, or two dashes; "-1" and "-" are read as mode numbers.
bool IsUnknownOption(const std::string& arg) {
  if (arg == "--help" || arg == "-h" || arg.size() < 2 || arg[0] != '-') return false;
  return arg[1] == '-' || std::isalpha(static_cast<unsigned char>(arg[1]));
}

// A run that completes ends with status 2 when it printed a warning, so that scripts see damage.
int Completed(const Trace& t) {
  return t.warnings ? 2 : 0;
}

// One file's reading between its loading lines; the file becomes one of the run's inputs.
template <typename Read>
void LoadFile(Trace& t, Loaded& l, const LevelFile& f, const char* heading, Read read) {
  t.Text(heading);
  read();
  t.Line("loading OK\n");
  if (f.id) l.inputs.push_back(*f.id);
}

// A file that changed while it was read ends the run as one that cannot be opened does.
bool Unread(Trace& t, const LevelFile& f, const char* name, const char* cannot_open) {
  if (f.mapped.changed) {
    t.Line("ERR: '%s' changed while it was read.\n", name);
  } else {
    t.Text(cannot_open);
  }
  return false;
}

// level, level.geom when the version asks for it, and the level.cform header; false, with the
// message printed, when a needed file cannot be opened or changed while it was read. The chunk
// loop's state lasts from the first file to the second.
bool Load(LevelModel& m, const Options& opt, Trace& t, const RunRequest& rq, Loaded& l) {
  LoadState state;
  ChunkContext c{m, opt, t, state};
  if (!OpenLevelFile(rq, "level", &MemoryLevel::level, l.level, opt.convert)) {
    return Unread(t, l.level, "level", "ERR: cannot open 'level'.\n");
  }
  if (l.level.bytes.size() == 0) {
    t.Line("ERR: 'level' is empty.\n");
    return false;
  }
  LoadFile(t, l, l.level, "------------------------------\nLoading spatial-DB (level)...\n",
           [&] { ReadChunks(c, l.level.bytes, "level"); });
  if (m.level_version > kLastVersionWithoutGeom) {
    if (!OpenLevelFile(rq, "level.geom", &MemoryLevel::geom, l.geom, false)) {
      return Unread(t, l.geom, "level.geom", "ERR: cannot open 'level.GEOM'.\n");
    }
    if (l.geom.bytes.size() == 0) {
      t.Line("ERR: 'level.geom' is empty.\n");
      return false;
    }
    LoadFile(t, l, l.geom, "------------------------------\nLoading geometry (level.GEOM)...\n",
             [&] { ReadChunks(c, l.geom.bytes, "level.geom"); });
  }
  LevelFile cform;
  if (OpenLevelFile(rq, "level.cform", &MemoryLevel::cform, cform, false)) {
    LoadFile(t, l, cform, "------------------------------\nLoading CFORM (level.CFORM)...\n",
             [&] { ReadCformHeader(t, cform.bytes, l.bbox); });
  } else if (cform.mapped.changed) {
    return Unread(t, cform, "level.cform", "");
  }
  return true;
}

int TooBig(Trace& t, const std::string& dest) {
  t.Line("ERR: the model for '%s' would exceed 4 GiB.\n", dest.c_str());
  return 1;
}

OgfTarget Target(const RunRequest& rq, const std::string& dest, const Loaded& l) {
  OgfTarget to;
  to.dest = dest;
  std::copy(l.bbox, l.bbox + 6, to.bbox);
  to.memory = rq.memory_output;
  to.inputs = l.inputs;
  return to;
}

int ConvertNormal(LevelModel& m, const Options& opt, Trace& t, const OgfTarget& to) {
  BindTextures(m, opt, t);
  FreeTextureTable(m);
  // Checked before the normals are made: they may unpack every record's vertices.
  if (ChildrenSize(m, opt) > kOgfMaxChunkSize) return TooBig(t, to.dest);
  PrintFaceNormalLines(m, t);
  // The face normals are made here, record by record, as the writer encodes each one.
  bool written = WriteOgf(m, opt, t, to, FaceNormals);
  FreeObjectTable(m);
  return written ? Completed(t) : 1;
}

int ConvertOptimized(LevelModel& m, const Options& opt, Trace& t, const OgfTarget& to) {
  // Records that all name one large block would merge into more than any model file can hold.
  if (MergedVertexCount(m) > kOgfMaxVertices) return TooBig(t, to.dest);
  CompactedModel cm = CompactByTexture(m, t);
  FreeTextureTable(m);
  FreeObjectTable(m);
  return WriteCompactedOgf(cm, opt, t, to) ? Completed(t) : 1;
}

}  // namespace

Options ModeOptions(const std::string& mode) {
  // The mode is read as atoi reads it; only its low byte counts.
  long number = std::strtol(mode.c_str(), nullptr, 10);
  uint8_t low = static_cast<uint8_t>(static_cast<unsigned long>(number));
  Options opt;
  opt.optimized = (low & 1) != 0;
  opt.no_lods_fake = (low & 2) != 0;
  opt.use_lmap = (low & 4) != 0;
  opt.convert = low < 8;
  return opt;
}

int Run(LevelModel& m, const RunRequest& rq) {
  Trace t;
  t.out = rq.out;
  t.key_wait = rq.key_wait;
  if (!rq.args.empty() && rq.args[0] == "--version") {
    t.Line("morvane %s\n", MORVANE_VERSION);
    return 0;
  }
  if (!rq.args.empty() && IsUnknownOption(rq.args[0])) {
    std::fprintf(rq.err, "morvane: unknown option '%s'\n%s", rq.args[0].c_str(), kUsageHint);
    return 1;
  }
  t.Line("Trelix level (2xxx+) parser-converter [201106xx]\n");
  if (rq.args.empty()) {
    PrintUsage(t);
    return 1;
  }
  if (rq.args[0] == "--help" || rq.args[0] == "-h") {
    PrintUsage(t);
    t.Text(kStatusTable);
    return 0;
  }
  const Options opt = ModeOptions(rq.args[0]);
  if (opt.convert && rq.args.size() < 2) {
    t.Line("Trelix MORVANE: no arguments given in mode(s) 0 - 7.\n");
    return 1;
  }
  t.dump = !opt.convert;
  Loaded loaded;
  if (!Load(m, opt, t, rq, loaded)) return 1;
  if (!opt.convert) return Completed(t);
  OgfTarget to = Target(rq, rq.args[1], loaded);
  return opt.optimized ? ConvertOptimized(m, opt, t, to) : ConvertNormal(m, opt, t, to);
}

}  // namespace morvane
