/*
 * Walks the chunk tree of a model file in memory, collecting names, spans and a list of problems,
 * and goes on past most faults. WalkFile takes the top level and passes the description and
 * children bodies on; ReadChildren follows the child chain first, then ReadChild takes each
 * child's four chunks in order. Span carries the file offset and a cut flag down the tree, so that
 * lower levels can hold back reports of bytes already known to be missing. Float and index faults
 * pass through a budget that caps each kind. Vertices must be read before indices, whose check
 * needs the stored vertex count.
 */
#include "ogf/ogf_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "ogf/ogf_spans.h"
#include "platform/format.h"
#include "platform/parallel_for.h"

namespace morvane {

namespace {

// A cursor together with the file offset of its first byte, so problems name file offsets.
struct Span {
  Cursor cur;
  size_t base = 0;
  bool cut = false;  // an enclosing chunk already ran past the end: its loss was reported there
};

size_t Here(const Span& s) {
  return s.base + s.cur.pos();
}

struct ChunkRef {
  uint32_t id = 0;
  uint32_t size = 0;
  size_t offset = 0;        // of the chunk header
  bool short_body = false;  // its declared size runs past its container
  Span body;
};

// The name that a problem starts with, written out only when there is a problem to report.
class Where {
 public:
  explicit Where(const char* name) : name_(name) {}
  static Where Child(uint32_t id) {
    Where w("child");
    w.child_ = true;
    w.id_ = id;
    return w;
  }
  const char* c_str() const {
    if (!child_) return name_;
    // The text is rebuilt in the object's own buffer at each call, so the pointer lasts only as
    // long as this Where. The longest case, "child 4294967295", takes 17 bytes with its NUL and
    // fits the 24.
    std::snprintf(buf_, sizeof buf_, "child %u", id_);
    return buf_;
  }

 private:
  const char* name_;
  bool child_ = false;
  uint32_t id_ = 0;
  mutable char buf_[24] = {};
};

// Counts index and float problems of one child so that a child full of them stays readable.
struct ContentBudget {
  // Indexed by the value of OgfProblemKind, so both arrays must have one slot per kind. Slot 0,
  // kLayout, stays unused because layout problems skip the budget.
  size_t listed[4] = {};
  size_t unlisted[4] = {};
};

using Problems = std::vector<OgfProblem>;

void Problem(Problems& v, size_t offset, OgfProblemKind kind, std::string text) {
  v.push_back(OgfProblem{offset, kind, std::move(text)});
}

void Layout(Problems& v, size_t offset, std::string text) {
  Problem(v, offset, OgfProblemKind::kLayout, std::move(text));
}

void Content(Problems& v, ContentBudget& budget, size_t offset, OgfProblemKind kind,
             std::string text) {
  size_t k = static_cast<size_t>(kind);
  // With the cap at 16, a child with 20 bad indices gets 16 entries of its own; the other 4 only
  // raise unlisted, and CloseBudget turns them into one closing entry.
  if (budget.listed[k] == kOgfProblemsPerChild) {
    ++budget.unlisted[k];
    return;
  }
  ++budget.listed[k];
  Problem(v, offset, kind, std::move(text));
}

void CloseBudget(Problems& v, const ContentBudget& budget, size_t offset, const Where& where) {
  static const char* const kWhat[4] = {"", "index", "non-finite normal", "non-finite float"};
  for (size_t k = 1; k < 4; ++k) {
    if (budget.unlisted[k] == 0) continue;
    // The summary keeps the kind it stands for, so FirstBlockingProblem still ignores one about
    // normals. The order of kWhat must follow the enum.
    Problem(
        v, offset, static_cast<OgfProblemKind>(k),
        Format("%s: %zu more %s problems not listed", where.c_str(), budget.unlisted[k], kWhat[k]));
  }
}

// False when fewer than 8 bytes are left; those bytes are then reported and skipped.
bool NextChunk(Problems& v, Span& s, const Where& where, ChunkRef& c) {
  c.offset = Here(s);
  if (s.cur.left() < kOgfChunkHeaderSize) {
    // Inside a cut chunk a torn header is only the tail of a loss reported further up, so it is
    // skipped silently.
    if (!s.cut) {
      Layout(v, c.offset,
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
    Layout(v, c.offset,
           Format("%s: chunk %u declares %u bytes but only %zu are left", where.c_str(), c.id,
                  c.size, s.cur.left()));
  }
  // The base has to be taken after the two header words are read and before sub is called, while
  // the cursor stands on the body's first byte.
  c.body.base = Here(s);
  // The flag is inherited: once a container is cut, each chunk nested in it counts as cut, even
  // one that fits in the bytes left.
  c.body.cut = s.cut || c.short_body;
  c.body.cur = s.cur.sub(c.size);
  return true;
}

// False when the span ends before a NUL; the characters read so far are kept.
bool ReadName(Span& s, std::string_view& out) {
  const char* start = reinterpret_cast<const char*>(s.cur.rest());
  size_t length = 0;
  bool ended = false;
  while (s.cur.left() > 0 && !ended) {
    ended = s.cur.u8() == 0;
    // The NUL is consumed but not counted: for the bytes 'a', 'b', 0 the length is 2 and the
    // cursor moves by 3, on to the next field.
    length += !ended;
  }
  out = std::string_view(start, length);
  return ended;
}

bool Finite3(const float* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void CheckHeaderFloats(Problems& v, ContentBudget& budget, size_t offset, const Where& where,
                       const OgfVisualHeader& h) {
  struct Field {
    const char* name;
    bool finite;
    size_t at;
  };
  // The last number is the field's distance from the start of the header body: 4 bytes of version,
  // type and shader id, then 12 bytes for each group of three floats.
  const Field fields[] = {
      {"bounding box minimum", Finite3(h.bbox_min), 4},
      {"bounding box maximum", Finite3(h.bbox_max), 16},
      {"bounding sphere centre", Finite3(h.sphere_centre), 28},
      {"bounding sphere radius", std::isfinite(h.sphere_radius), 40},
  };
  for (const Field& field : fields) {
    if (field.finite) continue;
    Content(v, budget, offset + field.at, OgfProblemKind::kNonFinite,
            Format("%s: the %s is not finite", where.c_str(), field.name));
  }
}

// False when the 44 bytes of the header are not all there.
bool ReadVisualHeader(Problems& v, ChunkRef& c, const Where& where, OgfVisualHeader& h) {
  if (c.size != kOgfVisualHeaderSize) {
    Layout(v, c.offset,
           Format("%s: header chunk has size %u, expected %u", where.c_str(), c.size,
                  kOgfVisualHeaderSize));
  }
  Cursor& cur = c.body.cur;
  // Too few bytes means either a declared size below 44, reported just above, or a chunk cut
  // short, reported by NextChunk. A chunk larger than 44 bytes is still read from its first 44.
  if (cur.left() < kOgfVisualHeaderSize) return false;
  h.format_version = cur.u8();
  h.visual_type = cur.u8();
  h.shader_id = cur.u16();
  for (float& x : h.bbox_min) x = cur.f32();
  for (float& x : h.bbox_max) x = cur.f32();
  for (float& x : h.sphere_centre) x = cur.f32();
  h.sphere_radius = cur.f32();
  if (h.format_version != kOgfFormatVersion) {
    Layout(v, c.body.base,
           Format("%s: format version %u, expected %u", where.c_str(), h.format_version,
                  kOgfFormatVersion));
  }
  return true;
}

void ReadTexture(Problems& v, ChunkRef& c, const Where& where, OgfChildView& child) {
  const char* missing = nullptr;
  if (!ReadName(c.body, child.texture)) {
    missing = "texture";
  } else if (!ReadName(c.body, child.shader)) {
    missing = "shader";
  }
  if (missing) {
    // Without the cut flag the name really lacks its NUL within the declared size; with it, the
    // end was lost along with bytes already reported.
    if (!c.body.cut) {
      Layout(v, c.offset,
             Format("%s: texture chunk (size %u) ends inside the %s name", where.c_str(), c.size,
                    missing));
    }
    return;
  }
  if (c.body.cur.left() > 0) {
    Layout(v, c.offset,
           Format("%s: texture chunk has size %u but its two names take %zu bytes", where.c_str(),
                  c.size, c.body.cur.pos()));
  }
}

// Checks a vertices or indices chunk's size against what its count of items takes after the
// prefix, and spans the whole items that are there (`items` names both the chunk and them).
void SpanItems(Problems& v, ChunkRef& c, const Where& where, const char* items, uint32_t prefix,
               uint32_t stride, uint32_t count, Cursor& span, size_t& offset) {
  // Computed in 64 bits because the count comes from the file: a count of 0xffffffff times 32
  // would wrap in 32 bits and could match a small chunk size.
  uint64_t want = prefix + uint64_t{stride} * count;
  if (want != c.size) {
    Layout(v, c.offset,
           Format("%s: %s chunk has size %u but %u %s take %llu bytes", where.c_str(), items,
                  c.size, count, items, static_cast<unsigned long long>(want)));
  }
  // The stored count and the bytes there both limit the span. For a vertices chunk of size 80 with
  // a count of 3, want is 104 and gets reported; 72 bytes follow the prefix, so 72 / 32 = 2
  // vertices are spanned and the last 8 bytes are left out.
  size_t present = std::min<size_t>(count, c.body.cur.left() / stride);
  offset = Here(c.body);
  span = c.body.cur.sub(present * stride);
}

// The itemised pass over a child's vertices, for one whose quick scan found a non-finite value.
void ListVertexProblems(Problems& v, const Where& where, OgfChildView& child,
                        ContentBudget& budget) {
  Cursor span = child.vertices;
  for (size_t k = 0; span.left() > 0; ++k) {
    // Taken before TakeVertices moves the span, so it is the file offset of this vertex; its
    // normal lies 12 bytes further on and its texture coordinates 24.
    size_t at = child.vertices_offset + span.pos();
    OgfVertex x;
    TakeVertices(span, &x, 1);
    for (int c = 0; c < 3; ++c) {
      // The box is built component by component, so a vertex with a NaN x still adds its y and z.
      // It starts from the inverted infinities that OgfChildView sets, and stays inverted on an
      // axis with no finite value.
      if (!std::isfinite(x.pos[c])) continue;
      child.pos_min[c] = std::min(child.pos_min[c], x.pos[c]);
      child.pos_max[c] = std::max(child.pos_max[c], x.pos[c]);
    }
    if (!Finite3(x.pos)) {
      Content(v, budget, at, OgfProblemKind::kNonFinite,
              Format("%s: vertex %zu has a non-finite position", where.c_str(), k));
    }
    if (!Finite3(x.normal)) {
      Content(v, budget, at + 12, OgfProblemKind::kNonFiniteNormal,
              Format("%s: vertex %zu has a non-finite normal", where.c_str(), k));
    }
    if (!std::isfinite(x.uv[0]) || !std::isfinite(x.uv[1])) {
      Content(v, budget, at + 24, OgfProblemKind::kNonFinite,
              Format("%s: vertex %zu has a non-finite texture coordinate", where.c_str(), k));
    }
  }
}

void ReadVertices(Problems& v, ChunkRef& c, const Where& where, OgfChildView& child) {
  Cursor& cur = c.body.cur;
  if (c.size < kOgfVerticesPrefix) {
    Layout(v, c.offset,
           Format("%s: vertices chunk has size %u, too small for its format and count",
                  where.c_str(), c.size));
    return;
  }
  // The declared size has room for the prefix, so missing bytes here mean a cut that NextChunk has
  // already dealt with. The span stays empty.
  if (cur.left() < kOgfVerticesPrefix) return;
  child.vertex_format = cur.u32();
  child.vertex_count = cur.u32();
  if (child.vertex_format != kOgfVertexFormat) {
    Layout(v, c.body.base,
           Format("%s: vertex format 0x%x, expected 0x%x", where.c_str(), child.vertex_format,
                  kOgfVertexFormat));
  }
  SpanItems(v, c, where, "vertices", kOgfVerticesPrefix, kOgfVertexSize, child.vertex_count,
            child.vertices, child.vertices_offset);
}

void CheckVertices(Problems& v, const Where& where, OgfChildView& child, ContentBudget& budget) {
  VertexFacts facts = ScanVertices(child.vertices);
  // The quick box may hold infinities when a value is not finite, so it is dropped here and the
  // itemised pass builds one from the finite components alone.
  if (!facts.finite) {
    ListVertexProblems(v, where, child, budget);
    return;
  }
  for (int c = 0; c < 3; ++c) {
    child.pos_min[c] = facts.lo[c];
    child.pos_max[c] = facts.hi[c];
  }
}

void ListIndexProblems(Problems& v, const Where& where, const OgfChildView& child,
                       ContentBudget& budget) {
  Cursor span = child.indices;
  for (size_t k = 0; span.left() > 0; ++k) {
    size_t at = child.indices_offset + span.pos();
    uint16_t index = span.u16();
    // The comparison is with the stored count, not with the vertices present, so an index can pass
    // here and still point past the end of a truncated vertex span.
    if (index >= child.vertex_count) {
      Content(v, budget, at, OgfProblemKind::kIndex,
              Format("%s: index %zu is %u, not below the vertex count %u", where.c_str(), k, index,
                     child.vertex_count));
    }
  }
}

void ReadIndices(Problems& v, ChunkRef& c, const Where& where, OgfChildView& child) {
  Cursor& cur = c.body.cur;
  if (c.size < kOgfIndicesPrefix) {
    Layout(v, c.offset,
           Format("%s: indices chunk has size %u, too small for its count", where.c_str(), c.size));
    return;
  }
  if (cur.left() < kOgfIndicesPrefix) return;
  child.index_count = cur.u32();
  SpanItems(v, c, where, "indices", kOgfIndicesPrefix, kOgfIndexSize, child.index_count,
            child.indices, child.indices_offset);
}

void CheckIndices(Problems& v, const Where& where, OgfChildView& child, ContentBudget& budget) {
  IndexFacts facts = ScanIndices(child.indices);
  child.max_index = facts.max;
  // An empty span also gives a maximum of 0, which would reach a vertex count of 0 although there
  // is no index to list.
  if (child.indices.size() > 0 && facts.max >= child.vertex_count) {
    ListIndexProblems(v, where, child, budget);
  }
}

void ReadChild(ChunkRef& cc, OgfChildView& child, Problems& v) {
  static const char* const kNames[4] = {"header", "texture", "vertices", "indices"};
  static const uint32_t kIds[4] = {kOgfHeaderId, kOgfTextureId, kOgfVerticesId, kOgfIndicesId};
  const Where where = Where::Child(cc.id);
  // Marks where this child's problems begin in v, so that the test for soundness at the end looks
  // at no earlier ones.
  size_t first_problem = v.size();
  ContentBudget budget;
  Span& b = cc.body;
  bool whole = true;
  for (int n = 0; n < 4 && whole; ++n) {
    if (b.cur.left() == 0) {
      Layout(v, Here(b),
             Format("%s: ends before its %s chunk (id %u)", where.c_str(), kNames[n], kIds[n]));
      whole = false;
      break;
    }
    ChunkRef sc;
    if (!NextChunk(v, b, where, sc)) {
      whole = false;
      break;
    }
    // The four chunks are expected at fixed places, so a wrong id ends the reading of this child;
    // what was read before it is kept.
    if (sc.id != kIds[n]) {
      Layout(v, sc.offset,
             Format("%s: chunk id %u where the %s chunk (id %u) belongs", where.c_str(), sc.id,
                    kNames[n], kIds[n]));
      whole = false;
      break;
    }
    // A wrong size inside a chunk is reported there; the chunk's declared end still holds.
    switch (n) {
      case 0:
        if (ReadVisualHeader(v, sc, where, child.header)) {
          CheckHeaderFloats(v, budget, sc.body.base, where, child.header);
        }
        break;
      case 1:
        ReadTexture(v, sc, where, child);
        break;
      case 2:
        ReadVertices(v, sc, where, child);
        // Runs even when ReadVertices gave up early: the span is then empty, the scan counts it as
        // finite, and the box comes out inverted, as for a child without vertices.
        CheckVertices(v, where, child, budget);
        break;
      default:
        ReadIndices(v, sc, where, child);
        CheckIndices(v, where, child, budget);
        break;
    }
    // A chunk that claims more than its container holds leaves no place where the next could
    // start. Stopping here also avoids reporting the chunks after it as missing.
    whole = !sc.short_body;
  }
  if (whole && b.cur.left() > 0) {
    Layout(v, Here(b),
           Format("%s: %zu bytes after the indices chunk", where.c_str(), b.cur.left()));
  }
  CloseBudget(v, budget, cc.offset, where);
  bool sound = true;
  for (size_t p = first_problem; p < v.size(); ++p) {
    sound = sound && v[p].kind != OgfProblemKind::kLayout;
  }
  // Index and float faults do not make a child incomplete; only layout faults do. The test of
  // cc.short_body is needed as well, since a child that declares too large a size may still hold
  // four whole chunks, and its own size was reported in the chain's list, not in v.
  child.complete = whole && !cc.short_body && sound;
}

// The chain of child chunks is followed in order; the children themselves are read on up to
// `threads` threads, each with problems of its own, which are then joined in the order of the
// file: the chain's problems before a child, then the child's.
void ReadChildren(OgfView& view, ChunkRef& c, unsigned threads) {
  Span& s = c.body;
  std::vector<ChunkRef> chain;
  std::vector<std::pair<size_t, Problems>> chain_problems;  // by the child they come before
  Problems found;
  uint32_t last_id = 0;
  while (s.cur.left() > 0) {
    ChunkRef cc;
    bool more = NextChunk(found, s, Where("children"), cc);
    // The first child is exempt, so an id of 0 is accepted there. A child that breaks the order is
    // reported but still joins the chain.
    if (more && !chain.empty() && cc.id <= last_id) {
      Layout(
          found, cc.offset,
          Format("children: child id %u follows child id %u; ids must increase", cc.id, last_id));
    }
    // The key is the number of children found so far, which is the index this child is about to
    // get.
    if (!found.empty()) chain_problems.emplace_back(chain.size(), std::move(found));
    // A vector that has been moved from holds an unspecified value, so it is cleared before the
    // next turn tests it.
    found.clear();
    if (!more) break;
    last_id = cc.id;
    chain.push_back(cc);
  }
  // Both vectors get their full size before the threads start, so no element moves while they run.
  // Each k touches only its own child, chain entry and problem list, so no lock is needed.
  view.children.resize(chain.size());
  std::vector<Problems> own(chain.size());
  ParallelFor(chain.size(), 16, threads, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      OgfChildView& child = view.children[k];
      child.chunk_id = chain[k].id;
      child.offset = chain[k].offset;
      ReadChild(chain[k], child, own[k]);
    }
  });
  auto move_all = [&view](Problems& from) {
    view.problems.insert(view.problems.end(), std::make_move_iterator(from.begin()),
                         std::make_move_iterator(from.end()));
  };
  size_t next = 0;  // of chain_problems
  // The extra turn at k == chain.size() picks up what was found after the last child: with 3
  // children and 5 stray bytes, the stray bytes have key 3. Keys were added in rising order, so
  // next only moves forward.
  for (size_t k = 0; k <= chain.size(); ++k) {
    for (; next < chain_problems.size() && chain_problems[next].first == k; ++next) {
      move_all(chain_problems[next].second);
    }
    if (k < chain.size()) move_all(own[k]);
  }
}

bool ReadDescription(OgfView& v, ChunkRef& c) {
  Span& s = c.body;
  const char* missing = nullptr;
  if (!ReadName(s, v.description.source_name)) missing = "the source name";
  static const char* const kCreator[3] = {"the first creator", "the second creator",
                                          "the third creator"};
  for (int k = 0; k < 3 && !missing; ++k) {
    // The time is checked together with the name, so a creator whose four time bytes are short
    // counts as missing, though the name read stays in the view.
    if (!ReadName(s, v.description.creator_names[k]) || s.cur.left() < 4) {
      missing = kCreator[k];
      break;
    }
    v.description.creator_times[k] = s.cur.u32();
  }
  if (missing) {
    if (!s.cut) {
      Layout(v.problems, c.offset,
             Format("description: chunk of size %u ends inside %s", c.size, missing));
    }
    return false;
  }
  if (s.cur.left() > 0) {
    Layout(v.problems, Here(s),
           Format("description: chunk of size %u has %zu bytes after the third creator", c.size,
                  s.cur.left()));
  }
  return true;
}

void WalkFile(OgfView& v, const uint8_t* data, size_t size, unsigned threads) {
  Problems& problems = v.problems;
  if (size == 0) {
    Layout(problems, 0, "the file is empty");
    return;
  }
  Span s{Cursor(data, size), 0, false};
  if (size >= kOgfChunkHeaderSize) {
    // Peeks through a window and leaves the cursor at 0 for NextChunk. Data that starts with
    // another id gets one problem here instead of a list of faults from reading it as chunks.
    // Fewer than 8 bytes fall through to NextChunk, which reports them as stray.
    uint32_t first_id = s.cur.window(0, 4).u32();
    if (first_id != kOgfHeaderId) {
      Layout(problems, 0,
             Format("the file does not start with a header chunk (id 1) but with id %u", first_id));
      return;
    }
  }
  ContentBudget budget;
  bool seen_description = false;
  bool seen_children = false;
  const uint32_t kOrder[3] = {kOgfHeaderId, kOgfDescriptionId, kOgfChildrenId};
  const Where where("top level");
  for (size_t n = 0; s.cur.left() > 0; ++n) {
    ChunkRef c;
    if (!NextChunk(problems, s, where, c)) break;
    if (n == 0) {
      v.has_header = ReadVisualHeader(problems, c, Where("root"), v.header);
      // Without a readable root header the walk ends at once, so the description and children
      // chunks are not reported as missing.
      if (!v.has_header) return;
      CheckHeaderFloats(problems, budget, c.body.base, Where("root"), v.header);
      continue;
    }
    bool known = c.id == kOgfHeaderId || c.id == kOgfDescriptionId || c.id == kOgfChildrenId;
    // The first chunk was handled above, so another header is a repeat wherever it comes. Repeats
    // are skipped, and the first description and children read stay in the view.
    bool repeated = c.id == kOgfHeaderId || (c.id == kOgfDescriptionId && seen_description) ||
                    (c.id == kOgfChildrenId && seen_children);
    if (!known) {
      Layout(problems, c.offset, Format("top level: unknown chunk id %u", c.id));
      continue;
    }
    if (repeated) {
      Layout(problems, c.offset, Format("top level: a second chunk of id %u", c.id));
      continue;
    }
    // Only the order is at fault here, so the chunk is still read below.
    if (n >= 3 || c.id != kOrder[n]) {
      Layout(problems, c.offset,
             Format("top level: chunk %u out of order; the order is header (1), description "
                    "(18), children (9)",
                    c.id));
    }
    if (c.id == kOgfDescriptionId) {
      seen_description = true;
      v.has_description = ReadDescription(v, c);
    } else {
      seen_children = true;
      ReadChildren(v, c, threads);
      v.has_children = !c.short_body;
    }
  }
  CloseBudget(problems, budget, 0, Where("root"));
  if (!seen_description) Layout(problems, size, "top level: no description chunk (id 18)");
  if (!seen_children) Layout(problems, size, "top level: no children chunk (id 9)");
}

}  // namespace

OgfView ViewOgf(const uint8_t* data, size_t size, unsigned threads) {
  OgfView view;
  WalkFile(view, data, size, threads);
  return view;
}

const OgfProblem* FirstBlockingProblem(const OgfView& view, size_t& count) {
  const OgfProblem* first = nullptr;
  count = 0;
  for (const OgfProblem& p : view.problems) {
    // A summary entry from CloseBudget adds one to the count, however many problems it stands for.
    // The pointer returned leads into view.problems and holds only while that vector is unchanged.
    if (p.kind == OgfProblemKind::kNonFiniteNormal) continue;
    if (!first) first = &p;
    ++count;
  }
  return first;
}

}  // namespace morvane
