// The vertex-buffer chunk: blocks of vertices, each with its own declaration.
#include <algorithm>
#include <vector>

#include "level/chunk_readers.h"
#include "level/warnings.h"
#include "model/visual_rules.h"
#include "vertex/vertex_decoder.h"

namespace morvane {

namespace {

// A block whose elements take no bytes can claim any count. All such blocks of a run together
// hold at most kMaxEmptyVertices, and records copy at most kMaxEmptyCopies of their vertices in
// all, so that a few bytes of input never turn into gigabytes of identical vertices.
constexpr uint32_t kMaxEmptyVertices = 1u << 16;
constexpr uint64_t kMaxEmptyCopies = uint64_t{1} << 23;

// Record indices ordered by the vertex block their first range names, table order within one.
std::vector<uint16_t> RecordsByBlock(const LevelModel& m) {
  std::vector<uint16_t> order(m.obj_count);
  for (uint16_t j = 0; j < m.obj_count; ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
    return m.objects[a].range[0].vb < m.objects[b].range[0].vb;
  });
  return order;
}

// The lines that one vertex of this declaration causes, each followed by a key wait.
void PrintVertexMessages(Trace& t, const VertexDeclaration& decl) {
  for (uint32_t i = 0; i < decl.n; ++i) {
    const VertexElement& e = decl.el[i];
    if (ElementSize(e.type) == 0) WarnAndWait(t, "should not get here, D3D9VE.Type: %u\n", e.type);
    if (e.method != 0) WarnAndWait(t, "should not get here, D3D9VE.Method: %u\n", e.method);
    if (SecondTexcoordUnreadable(e)) {
      WarnAndWait(t, "should not get here, D3D9VE.Type: %u\n", e.type);
    } else if (!UsageKnown(e.usage)) {
      WarnAndWait(t, "should not get here, D3D9VE.Usage: %u\n", e.usage);
    }
  }
}

// Reads the declaration; false when the chunk ends inside it.
bool ReadDeclaration(Trace& t, Cursor& file, VertexDeclaration& decl) {
  decl.n = 0;
  for (;;) {
    if (decl.n >= kMaxElements) WarnAndWait(t, "!!!! max sz = 10 reached\n");
    if (!file.has(8)) return false;
    uint16_t stream = file.u16();
    file.u16();
    VertexElement e;
    e.type = file.u8();
    e.method = file.u8();
    e.usage = file.u8();
    e.usage_index = file.u8();
    if (stream == kDeclarationEnd) break;
    // Elements past the tenth have no room and are dropped.
    if (decl.n < kMaxElements) decl.el[decl.n++] = e;
  }
  AnalyseDeclaration(decl);
  return true;
}

// A record that gets no vertices from its block is left out of both conversions.
void DropVertices(ObjRecord& rec) {
  rec.verts.reset();
  rec.packed_verts.reset();
}

// One vertex block, and where its records' ranges lie in it.
struct Block {
  uint32_t number = 0;
  uint32_t count = 0;
  const VertexDeclaration* decl = nullptr;
  Cursor data;          // count * stride bytes
  WorkingValues start;  // the working values before its first vertex
};

// Gives one record its copy of its range of the block: the packed bytes and the working values
// before its first vertex, decoded whenever the copy is read. The limits count what copies of
// their own would have taken, so the same records get vertices whatever the copies cost.
void HandOut(ChunkContext& c, uint16_t j, const Block& b) {
  LoadState& st = c.state;
  ObjRecord& rec = c.m.objects[j];
  const ObjRange& r = rec.range[0];
  const VertexDeclaration& decl = *b.decl;
  if (uint64_t{r.v_off} + r.v_cnt > b.count) {
    c.trace.Warn("!!! obj[%u]: vertices %u..%llu run past vBlock[%u] of %u, no copy\n", j, r.v_off,
                 static_cast<unsigned long long>(uint64_t{r.v_off} + r.v_cnt), b.number, b.count);
    DropVertices(rec);
    return;
  }
  if (decl.stride == 0) {
    if (r.v_cnt > kMaxEmptyCopies - st.empty_copies) {
      c.trace.Warn("!!! obj[%u]: vertices of vBlock[%u] take no bytes, too many copies\n", j,
                   b.number);
      DropVertices(rec);
      return;
    }
    st.empty_copies += r.v_cnt;
  }
  bool tree = !c.opt.no_lods_fake && IsTreeVisual(rec.type);
  if (tree || ReadsUnsetValues(decl)) {
    uint64_t bytes = uint64_t{r.v_cnt} * sizeof(LevVertex);
    if (bytes > kMaxCopiedBytes - st.copied_bytes) {
      c.trace.Warn("!!! obj[%u]: copies of vertices and indexes pass 4 GiB, no copy\n", j);
      DropVertices(rec);
      return;
    }
    st.copied_bytes += bytes;
  }
  VertexSource& src = rec.packed_verts.emplace();
  src.data = b.data.rest();
  src.size = b.data.left();
  src.first = r.v_off;
  src.count = r.v_cnt;
  src.decl = decl;
  src.start = b.start;
  src.tree = tree;
  if (tree) std::copy(rec.xform, rec.xform + 16, src.xform);
  rec.verts.reset();
}

}  // namespace

void ReadVertexBuffers(ChunkContext& c, uint32_t, Cursor& file) {
  const LevelModel& m = c.m;
  uint32_t numvblocks = file.u32();
  c.trace.Line("  numvblocks = %d\n", static_cast<int32_t>(numvblocks));
  uint32_t total = 0;
  WorkingValues state;
  std::vector<uint16_t> order;
  // The blocks' vertices go to the records that the visuals made.
  bool hand_out = c.opt.convert && c.state.WasRead(kChunkVisuals);
  if (hand_out) order = RecordsByBlock(m);
  size_t next = 0;  // first entry of `order` whose block is not behind the current one
  VertexDeclaration decl;
  for (uint32_t b = 0; b < numvblocks; ++b) {
    if (file.exhausted() || file.left() == 0) {
      c.trace.Warn("!!! vertex buffers end after %u of %u blocks\n", b, numvblocks);
      break;
    }
    c.trace.Line("    vBlock[%u]\n", b);
    if (!ReadDeclaration(c.trace, file, decl) || !file.has(4)) {
      c.trace.Warn("!!! vBlock[%u] is cut short\n", b);
      break;
    }
    uint32_t count = file.u32();
    total += count;
    if (decl.stride != 0 ? count > file.left() / decl.stride
                         : count > kMaxEmptyVertices - c.state.empty_vertices) {
      c.trace.Warn("!!! vBlock[%u]: %u vertices of %u bytes do not fit in the %zu left\n", b, count,
                   decl.stride, file.left());
      if (decl.stride != 0) break;
      // Its vertices are all alike, so one of them leaves the working values as all would.
      if (c.opt.convert) DecodeVertices(decl, Cursor(), 1, state, nullptr);
      continue;
    }
    if (decl.stride == 0) c.state.empty_vertices += count;
    Block block{b, count, &decl, file.sub(size_t{count} * decl.stride), state};
    if (decl.prints) {
      for (uint32_t k = 0; k < count; ++k) PrintVertexMessages(c.trace, decl);
    }
    if (!c.opt.convert) continue;  // nothing reads the decoded values in a dump

    while (next < order.size() && m.objects[order[next]].range[0].vb < b) ++next;
    for (; next < order.size() && m.objects[order[next]].range[0].vb == b; ++next) {
      HandOut(c, order[next], block);
    }
    state = StateAt(decl, block.data, state, count);
  }
  c.trace.Line("    tot_vert_blks: %d\n", static_cast<int32_t>(total));
}

}  // namespace morvane
