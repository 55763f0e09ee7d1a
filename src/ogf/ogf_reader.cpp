#include "ogf/ogf_reader.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/cursor.h"

namespace morvane {

namespace {

// A cursor together with the file offset of its first byte, so problems name file offsets.
struct Span {
  Cursor cur;
  size_t base = 0;
  bool cut = false;  // an enclosing chunk already ran past the end: its loss was reported there
};

size_t Here(const Span& s) { return s.base + s.cur.pos(); }

struct ChunkRef {
  uint32_t id = 0;
  uint32_t size = 0;
  size_t offset = 0;  // of the chunk header
  bool short_body = false;  // its declared size runs past its container
  Span body;
};

[[gnu::format(printf, 1, 2)]] std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

void Problem(OgfFile& f, size_t offset, OgfProblemKind kind, std::string text) {
  f.problems.push_back(OgfProblem{offset, kind, std::move(text)});
}

void Layout(OgfFile& f, size_t offset, std::string text) {
  Problem(f, offset, OgfProblemKind::kLayout, std::move(text));
}

// False when fewer than 8 bytes are left; those bytes are then reported and skipped.
bool NextChunk(OgfFile& f, Span& s, const std::string& where, ChunkRef& c) {
  c.offset = Here(s);
  if (s.cur.left() < kOgfChunkHeaderSize) {
    if (!s.cut) {
      Layout(f, c.offset,
             Format("%s: %zu stray bytes where a chunk header (8 bytes) belongs", where.c_str(),
                    s.cur.left()));
    }
    s.cur.skip(s.cur.left());
    return false;
  }
  c.id = s.cur.u32();
  c.size = s.cur.u32();
  c.short_body = c.size > s.cur.left();
  if (c.short_body && !s.cut) {
    Layout(f, c.offset,
           Format("%s: chunk %u declares %u bytes but only %zu are left", where.c_str(), c.id,
                  c.size, s.cur.left()));
  }
  c.body.base = Here(s);
  c.body.cut = s.cut || c.short_body;
  c.body.cur = s.cur.sub(c.size);
  return true;
}

// False when the span ends before a NUL; the characters read so far are kept.
bool ReadName(Span& s, std::string& out) {
  out.clear();
  while (s.cur.left() > 0) {
    uint8_t ch = s.cur.u8();
    if (ch == 0) return true;
    out.push_back(static_cast<char>(ch));
  }
  return false;
}

// Counts index and float problems of one child so that a child full of them stays readable.
struct ContentBudget {
  size_t listed[4] = {};
  size_t unlisted[4] = {};
};

void Content(OgfFile& f, ContentBudget& budget, size_t offset, OgfProblemKind kind,
             std::string text) {
  size_t k = static_cast<size_t>(kind);
  if (budget.listed[k] == kOgfProblemsPerChild) {
    ++budget.unlisted[k];
    return;
  }
  ++budget.listed[k];
  Problem(f, offset, kind, std::move(text));
}

void CloseBudget(OgfFile& f, const ContentBudget& budget, size_t offset, const std::string& where) {
  static const char* const kWhat[4] = {"", "index", "non-finite normal", "non-finite float"};
  for (size_t k = 1; k < 4; ++k) {
    if (budget.unlisted[k] == 0) continue;
    Problem(f, offset, static_cast<OgfProblemKind>(k),
            Format("%s: %zu more %s problems not listed", where.c_str(), budget.unlisted[k],
                   kWhat[k]));
  }
}

bool Finite3(const float* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void CheckHeaderFloats(OgfFile& f, ContentBudget& budget, size_t offset, const std::string& where,
                       const OgfVisualHeader& h) {
  struct Field {
    const char* name;
    bool finite;
    size_t at;
  };
  const Field fields[] = {
      {"bounding box minimum", Finite3(h.bbox_min), 4},
      {"bounding box maximum", Finite3(h.bbox_max), 16},
      {"bounding sphere centre", Finite3(h.sphere_centre), 28},
      {"bounding sphere radius", std::isfinite(h.sphere_radius), 40},
  };
  for (const Field& field : fields) {
    if (field.finite) continue;
    Content(f, budget, offset + field.at, OgfProblemKind::kNonFinite,
            Format("%s: the %s is not finite", where.c_str(), field.name));
  }
}

// False when the 44 bytes of the header are not all there.
bool ReadVisualHeader(OgfFile& f, ChunkRef& c, const std::string& where, OgfVisualHeader& h) {
  if (c.size != kOgfVisualHeaderSize) {
    Layout(f, c.offset,
           Format("%s: header chunk has size %u, expected %u", where.c_str(), c.size,
                  kOgfVisualHeaderSize));
  }
  Cursor& cur = c.body.cur;
  if (cur.left() < kOgfVisualHeaderSize) return false;
  h.format_version = cur.u8();
  h.visual_type = cur.u8();
  h.shader_id = cur.u16();
  for (float& v : h.bbox_min) v = cur.f32();
  for (float& v : h.bbox_max) v = cur.f32();
  for (float& v : h.sphere_centre) v = cur.f32();
  h.sphere_radius = cur.f32();
  if (h.format_version != kOgfFormatVersion) {
    Layout(f, c.body.base,
           Format("%s: format version %u, expected %u", where.c_str(), h.format_version,
                  kOgfFormatVersion));
  }
  return true;
}

void ReadTexture(OgfFile& f, ChunkRef& c, const std::string& where, OgfChild& child) {
  const char* missing = nullptr;
  if (!ReadName(c.body, child.texture)) {
    missing = "texture";
  } else if (!ReadName(c.body, child.shader)) {
    missing = "shader";
  }
  if (missing) {
    if (!c.body.cut) {
      Layout(f, c.offset,
             Format("%s: texture chunk (size %u) ends inside the %s name", where.c_str(), c.size,
                    missing));
    }
    return;
  }
  if (c.body.cur.left() > 0) {
    Layout(f, c.offset,
           Format("%s: texture chunk has size %u but its two names take %zu bytes",
                  where.c_str(), c.size, c.body.cur.pos()));
  }
}

void ReadVertices(OgfFile& f, ChunkRef& c, const std::string& where, OgfChild& child,
                  ContentBudget& budget) {
  Cursor& cur = c.body.cur;
  if (c.size < 8) {
    Layout(f, c.offset,
           Format("%s: vertices chunk has size %u, too small for its format and count",
                  where.c_str(), c.size));
    return;
  }
  if (cur.left() < 8) return;
  child.vertex_format = cur.u32();
  child.vertex_count = cur.u32();
  if (child.vertex_format != kOgfVertexFormat) {
    Layout(f, c.body.base,
           Format("%s: vertex format 0x%x, expected 0x%x", where.c_str(), child.vertex_format,
                  kOgfVertexFormat));
  }
  uint64_t want = kOgfVerticesPrefix + uint64_t{kOgfVertexSize} * child.vertex_count;
  if (want != c.size) {
    Layout(f, c.offset,
           Format("%s: vertices chunk has size %u but %u vertices take %llu bytes", where.c_str(),
                  c.size, child.vertex_count, static_cast<unsigned long long>(want)));
  }
  size_t present = child.vertex_count;
  if (present > cur.left() / kOgfVertexSize) present = cur.left() / kOgfVertexSize;
  child.vertices.resize(present);
  for (size_t k = 0; k < present; ++k) {
    size_t at = Here(c.body);
    OgfVertex& v = child.vertices[k];
    for (float& x : v.pos) x = cur.f32();
    for (float& x : v.normal) x = cur.f32();
    for (float& x : v.uv) x = cur.f32();
    if (!Finite3(v.pos)) {
      Content(f, budget, at, OgfProblemKind::kNonFinite,
              Format("%s: vertex %zu has a non-finite position", where.c_str(), k));
    }
    if (!Finite3(v.normal)) {
      Content(f, budget, at + 12, OgfProblemKind::kNonFiniteNormal,
              Format("%s: vertex %zu has a non-finite normal", where.c_str(), k));
    }
    if (!std::isfinite(v.uv[0]) || !std::isfinite(v.uv[1])) {
      Content(f, budget, at + 24, OgfProblemKind::kNonFinite,
              Format("%s: vertex %zu has a non-finite texture coordinate", where.c_str(), k));
    }
  }
}

void ReadIndices(OgfFile& f, ChunkRef& c, const std::string& where, OgfChild& child,
                 ContentBudget& budget) {
  Cursor& cur = c.body.cur;
  if (c.size < 4) {
    Layout(f, c.offset,
           Format("%s: indices chunk has size %u, too small for its count", where.c_str(),
                  c.size));
    return;
  }
  if (cur.left() < 4) return;
  child.index_count = cur.u32();
  uint64_t want = kOgfIndicesPrefix + uint64_t{kOgfIndexSize} * child.index_count;
  if (want != c.size) {
    Layout(f, c.offset,
           Format("%s: indices chunk has size %u but %u indices take %llu bytes", where.c_str(),
                  c.size, child.index_count, static_cast<unsigned long long>(want)));
  }
  size_t present = child.index_count;
  if (present > cur.left() / kOgfIndexSize) present = cur.left() / kOgfIndexSize;
  child.indices.resize(present);
  for (size_t k = 0; k < present; ++k) {
    size_t at = Here(c.body);
    uint16_t index = cur.u16();
    child.indices[k] = index;
    if (index >= child.vertex_count) {
      Content(f, budget, at, OgfProblemKind::kIndex,
              Format("%s: index %zu is %u, not below the vertex count %u", where.c_str(), k,
                     index, child.vertex_count));
    }
  }
}

void ReadChild(OgfFile& f, ChunkRef& cc, OgfChild& child) {
  static const char* const kNames[4] = {"header", "texture", "vertices", "indices"};
  static const uint32_t kIds[4] = {kOgfHeaderId, kOgfTextureId, kOgfVerticesId, kOgfIndicesId};
  std::string where = Format("child %u", cc.id);
  size_t first_problem = f.problems.size();
  ContentBudget budget;
  Span& b = cc.body;
  bool whole = true;
  for (int k = 0; k < 4 && whole; ++k) {
    if (b.cur.left() == 0) {
      Layout(f, Here(b),
             Format("%s: ends before its %s chunk (id %u)", where.c_str(), kNames[k], kIds[k]));
      whole = false;
      break;
    }
    ChunkRef sc;
    if (!NextChunk(f, b, where, sc)) {
      whole = false;
      break;
    }
    if (sc.id != kIds[k]) {
      Layout(f, sc.offset,
             Format("%s: chunk id %u where the %s chunk (id %u) belongs", where.c_str(), sc.id,
                    kNames[k], kIds[k]));
      whole = false;
      break;
    }
    // A wrong size inside a chunk is reported there; the chunk's declared end still holds.
    switch (k) {
      case 0:
        if (ReadVisualHeader(f, sc, where, child.header)) {
          CheckHeaderFloats(f, budget, sc.body.base, where, child.header);
        }
        break;
      case 1:
        ReadTexture(f, sc, where, child);
        break;
      case 2:
        ReadVertices(f, sc, where, child, budget);
        break;
      default:
        ReadIndices(f, sc, where, child, budget);
        break;
    }
    whole = !sc.short_body;
  }
  if (whole && b.cur.left() > 0) {
    Layout(f, Here(b),
           Format("%s: %zu bytes after the indices chunk", where.c_str(), b.cur.left()));
  }
  CloseBudget(f, budget, cc.offset, where);
  bool sound = true;
  for (size_t k = first_problem; k < f.problems.size(); ++k) {
    sound = sound && f.problems[k].kind != OgfProblemKind::kLayout;
  }
  child.complete = whole && !cc.short_body && sound;
}

void ReadChildren(OgfFile& f, ChunkRef& c) {
  Span& s = c.body;
  bool any = false;
  uint32_t last_id = 0;
  while (s.cur.left() > 0) {
    ChunkRef cc;
    if (!NextChunk(f, s, "children", cc)) break;
    if (any && cc.id <= last_id) {
      Layout(f, cc.offset,
             Format("children: child id %u follows child id %u; ids must increase", cc.id,
                    last_id));
    }
    any = true;
    last_id = cc.id;
    OgfChild child;
    child.chunk_id = cc.id;
    child.offset = cc.offset;
    ReadChild(f, cc, child);
    f.children.push_back(std::move(child));
  }
}

bool ReadDescription(OgfFile& f, ChunkRef& c) {
  Span& s = c.body;
  const char* missing = nullptr;
  if (!ReadName(s, f.description.source_name)) missing = "the source name";
  static const char* const kCreator[3] = {"the first creator", "the second creator",
                                          "the third creator"};
  for (int k = 0; k < 3 && !missing; ++k) {
    OgfCreator& creator = f.description.creators[k];
    if (!ReadName(s, creator.name) || s.cur.left() < 4) {
      missing = kCreator[k];
      break;
    }
    creator.time = s.cur.u32();
  }
  if (missing) {
    if (!s.cut) {
      Layout(f, c.offset,
             Format("description: chunk of size %u ends inside %s", c.size, missing));
    }
    return false;
  }
  if (s.cur.left() > 0) {
    Layout(f, Here(s),
           Format("description: chunk of size %u has %zu bytes after the third creator", c.size,
                  s.cur.left()));
  }
  return true;
}

}  // namespace

OgfFile ReadOgf(const uint8_t* data, size_t size) {
  OgfFile f;
  if (size == 0) {
    Layout(f, 0, "the file is empty");
    return f;
  }
  Span s{Cursor(data, size), 0, false};
  if (size >= kOgfChunkHeaderSize) {
    uint32_t first_id = s.cur.window(0, 4).u32();
    if (first_id != kOgfHeaderId) {
      Layout(f, 0,
             Format("the file does not start with a header chunk (id 1) but with id %u",
                    first_id));
      return f;
    }
  }
  ContentBudget budget;
  bool seen_description = false;
  bool seen_children = false;
  const uint32_t kOrder[3] = {kOgfHeaderId, kOgfDescriptionId, kOgfChildrenId};
  const std::string where = "top level";
  for (size_t n = 0; s.cur.left() > 0; ++n) {
    ChunkRef c;
    if (!NextChunk(f, s, where, c)) break;
    if (n == 0) {
      f.has_header = ReadVisualHeader(f, c, "root", f.header);
      if (!f.has_header) return f;
      CheckHeaderFloats(f, budget, c.body.base, "root", f.header);
      continue;
    }
    bool known = c.id == kOgfHeaderId || c.id == kOgfDescriptionId || c.id == kOgfChildrenId;
    bool repeated = c.id == kOgfHeaderId || (c.id == kOgfDescriptionId && seen_description) ||
                    (c.id == kOgfChildrenId && seen_children);
    if (!known) {
      Layout(f, c.offset, Format("top level: unknown chunk id %u", c.id));
      continue;
    }
    if (repeated) {
      Layout(f, c.offset, Format("top level: a second chunk of id %u", c.id));
      continue;
    }
    if (n >= 3 || c.id != kOrder[n]) {
      Layout(f, c.offset,
             Format("top level: chunk %u out of order; the order is header (1), description "
                    "(18), children (9)",
                    c.id));
    }
    if (c.id == kOgfDescriptionId) {
      seen_description = true;
      f.has_description = ReadDescription(f, c);
    } else {
      seen_children = true;
      ReadChildren(f, c);
      f.has_children = !c.short_body;
    }
  }
  CloseBudget(f, budget, 0, "root");
  if (!seen_description) Layout(f, size, "top level: no description chunk (id 18)");
  if (!seen_children) Layout(f, size, "top level: no children chunk (id 9)");
  return f;
}

}  // namespace morvane
