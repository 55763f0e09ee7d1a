#include "ogf_write/ogf_writer.h"

#include <algorithm>
#include <cstdint>

#include "model/visual_rules.h"
#include "ogf_write/chunk_writer.h"
#include "ogf_write/model_output.h"
#include "platform/output_file.h"
#include "platform/parallel_for.h"
#include "vertex/child_vertices.h"

namespace morvane {

namespace {

bool Written(const Options& opt, const ObjRecord& rec) {
  if (rec.sh_id == 0 || !rec.tex || !rec.shader || !HasGeometry(rec)) return false;
  return !(opt.no_lods_fake && IsPropFake(*rec.tex));
}

VisualHeader ChildHeader(const ObjRecord& rec) {
  VisualHeader h;
  for (int k = 0; k < 6; ++k) h.bbox[k] = rec.bbox[k];
  for (int k = 0; k < 4; ++k) h.bsphere[k] = rec.bsphere[k];
  return h;
}

void Progress(Trace& t, const char* mark, uint32_t number) {
  t.Text(mark);
  if (number % 50 == 0) t.Line("\r%u", number);
}

// A record's vertices and indices while its children are encoded; one a worker.
struct Scratch {
  std::vector<LevVertex> verts;
  std::vector<uint16_t> inds;
};

// Children are handed to the writing thread in runs of about this many bytes, so that handing
// over costs nothing beside encoding.
constexpr uint64_t kRunBytes = 1 << 18;

// Encodes the record's children and gives how many of them hold an index past its vertex count.
uint32_t EncodeRecord(const ObjRecord& rec, uint32_t c, RecordPass pass, Scratch& s, Bytes& out) {
  RecordVertices(rec, s.verts);
  RecordIndices(rec, s.inds);
  if (pass) pass(rec, s.verts, s.inds);
  const ObjRange& r = rec.range[0];
  VisualHeader header = ChildHeader(rec);
  uint32_t past = PutChild(out, c, header, *rec.tex, *rec.shader,
                           ChildGeometry{s.verts.data(), r.v_cnt, s.inds.data(), r.i_cnt, false});
  // The lightmap copy floats just above the surface; nothing reads the lifted y again.
  if (rec.lmap) {
    past += PutChild(out, c + 1, header, *rec.lmap, *rec.shader,
                     ChildGeometry{s.verts.data(), r.v_cnt, s.inds.data(), r.i_cnt, true});
  }
  return past;
}

uint64_t RecordBytes(const ObjRecord& rec) {
  const ObjRange& r = rec.range[0];
  uint64_t bytes = 8 + ChildSize(*rec.tex, *rec.shader, r.v_cnt, r.i_cnt);
  if (rec.lmap) bytes += 8 + ChildSize(*rec.lmap, *rec.shader, r.v_cnt, r.i_cnt);
  return bytes;
}

// The written records in runs of about kRunBytes, and the number of each one's first child.
struct Runs {
  std::vector<uint32_t> written;
  std::vector<uint32_t> first_child;
  std::vector<size_t> begin;  // of each run in `written`, and one past the last
  std::vector<uint64_t> bytes;
};

Runs PlanRuns(const LevelModel& m, const Options& opt) {
  Runs r;
  uint32_t c = 0;
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    const ObjRecord& rec = m.objects[j];
    if (!Written(opt, rec)) continue;
    if (r.bytes.empty() || r.bytes.back() >= kRunBytes) {
      r.begin.push_back(r.written.size());
      r.bytes.push_back(0);
    }
    r.written.push_back(j);
    r.first_child.push_back(c);
    c += rec.lmap ? 2 : 1;
    r.bytes.back() += RecordBytes(rec);
  }
  r.begin.push_back(r.written.size());
  return r;
}

// The marks as each child of run `n` would have printed them, had it been written on its own,
// and its vertices and indices counted.
void CountRun(const LevelModel& m, Trace& t, const Runs& runs, size_t n, uint32_t& v_total,
              uint32_t& i_total) {
  for (size_t i = runs.begin[n]; i < runs.begin[n + 1]; ++i) {
    const ObjRecord& rec = m.objects[runs.written[i]];
    v_total += rec.range[0].v_cnt;
    i_total += rec.range[0].i_cnt;
    Progress(t, ".", runs.first_child[i]);
    if (rec.lmap) {
      v_total += rec.range[0].v_cnt;
      i_total += rec.range[0].i_cnt;
      Progress(t, "*", runs.first_child[i] + 1);
    }
  }
}

}  // namespace

uint64_t ChildrenSize(const LevelModel& m, const Options& opt) {
  uint64_t children = 0;
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    if (Written(opt, m.objects[j])) children += RecordBytes(m.objects[j]);
  }
  return children;
}

bool WriteOgf(const LevelModel& m, const Options& opt, Trace& t, const OgfTarget& to,
              RecordPass before_encode) {
  OutputFile f;
  if (!StartOgf(t, f, to)) return false;
  uint64_t children = ChildrenSize(m, opt);
  if (!PutOgfStart(t, f, to, children)) return false;
  t.Line("making %u blocks\n", m.textured_count);
  Runs runs = PlanRuns(m, opt);
  // Runs are encoded on every core and written in order by this thread alone, never idle while
  // there is work.
  unsigned threads = WorkerThreads();
  std::vector<Scratch> scratch(threads);
  uint32_t v_total = 0, i_total = 0, past = 0;
  OrderedPipeline<EncodedPiece>(
      runs.bytes.size(), threads, PipelineWindow(threads, children, runs.bytes.size()),
      [&](size_t n, EncodedPiece& out, unsigned worker) {
        out.bytes.clear();
        out.bytes.reserve(runs.bytes[n]);
        out.past = 0;
        for (size_t i = runs.begin[n]; i < runs.begin[n + 1]; ++i) {
          out.past += EncodeRecord(m.objects[runs.written[i]], runs.first_child[i], before_encode,
                                   scratch[worker], out.bytes);
        }
      },
      [&](size_t n, EncodedPiece& out) {
        if (f.failed) return;
        WriteBytes(f, out.bytes.data(), out.bytes.size());
        CountRun(m, t, runs, n, v_total, i_total);
        past += out.past;
      });
  return FinishOgf(t, f, v_total, i_total, past);
}

}  // namespace morvane
