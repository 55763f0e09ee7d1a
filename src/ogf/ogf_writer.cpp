#include "ogf/ogf_writer.h"

#include <algorithm>
#include <cstdint>

#include "model/visual_rules.h"
#include "ogf/chunk_writer.h"
#include "platform/output_file.h"
#include "platform/parallel_for.h"
#include "vertex/child_vertices.h"

namespace morvane {

namespace {

bool Written(const LevelModel& m, const ObjRecord& rec) {
  if (rec.sh_id == 0 || !rec.tex || !rec.shader || !HasGeometry(rec)) return false;
  return !(m.no_lods_fake && IsPropFake(*rec.tex));
}

VisualHeader ChildHeader(const ObjRecord& rec) {
  VisualHeader h;
  for (int k = 0; k < 6; ++k) h.bbox[k] = rec.bbox[k];
  for (int k = 0; k < 4; ++k) h.bsphere[k] = rec.bsphere[k];
  return h;
}

void Progress(LevelModel& m, const char* mark, uint32_t number) {
  std::fputs(mark, m.out);
  if (number % 50 == 0) std::fprintf(m.out, "\r%u", number);
}

// A record's vertices and indices while its children are encoded; one a worker.
struct Scratch {
  std::vector<LevVertex> verts;
  std::vector<uint16_t> inds;
};

// Children are handed to the writing thread in runs of about this many bytes, so that handing
// over costs nothing beside encoding.
constexpr uint64_t kRunBytes = 1 << 18;

void EncodeRecord(const ObjRecord& rec, uint32_t c, RecordPass pass, Scratch& s, Bytes& out) {
  RecordVertices(rec, s.verts);
  RecordIndices(rec, s.inds);
  if (pass) pass(rec, s.verts, s.inds);
  const ObjRange& r = rec.range[0];
  VisualHeader header = ChildHeader(rec);
  PutChild(out, c, header, *rec.tex, *rec.shader,
           ChildGeometry{s.verts.data(), r.v_cnt, s.inds.data(), r.i_cnt, false});
  // The lightmap copy floats just above the surface; nothing reads the lifted y again.
  if (rec.lmap) {
    PutChild(out, c + 1, header, *rec.lmap, *rec.shader,
             ChildGeometry{s.verts.data(), r.v_cnt, s.inds.data(), r.i_cnt, true});
  }
}

uint64_t RecordBytes(const ObjRecord& rec) {
  const ObjRange& r = rec.range[0];
  uint64_t bytes = 8 + ChildSize(*rec.tex, *rec.shader, r.v_cnt, r.i_cnt);
  if (rec.lmap) bytes += 8 + ChildSize(*rec.lmap, *rec.shader, r.v_cnt, r.i_cnt);
  return bytes;
}

}  // namespace

bool StartOgf(LevelModel& m, OutputFile& f, const std::string& dest, std::vector<uint8_t>* memory,
              const std::vector<FileId>& inputs) {
  std::fprintf(m.out, "creating '%s'\n", dest.c_str());
  if (CreateOutput(f, dest, memory, inputs)) return true;
  std::fprintf(m.out, "ERR: cannot create '%s': %s.\n", dest.c_str(), OutputError(f).c_str());
  return false;
}

bool FinishOgf(LevelModel& m, OutputFile& f, uint32_t v_total, uint32_t i_total) {
  if (!CommitOutput(f)) {
    std::fprintf(m.out, "ERR: cannot write '%s': %s.\n", f.dest.c_str(), OutputError(f).c_str());
    return false;
  }
  std::fprintf(m.out, "\nwriting '%s' [v %u, i %u] OK\n", f.dest.c_str(), v_total, i_total);
  return true;
}

uint64_t ChildrenSize(const LevelModel& m) {
  uint64_t children = 0;
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    if (Written(m, m.objects[j])) children += RecordBytes(m.objects[j]);
  }
  return children;
}

size_t PipelineWindow(unsigned threads, uint64_t total_bytes, size_t items) {
  // Bytes waiting to be written are memory the model does not need: a few megabytes, or a
  // sixty-fourth of the model, are enough to keep the writing thread busy.
  uint64_t budget = std::max<uint64_t>(uint64_t{4} << 20, total_bytes / 64);
  uint64_t per_item = items ? total_bytes / items + 1 : 1;
  uint64_t window = std::clamp<uint64_t>(budget / per_item, 2, 4 * uint64_t{threads});
  return static_cast<size_t>(window);
}

bool WriteOgf(LevelModel& m, const std::string& dest, const float level_bbox[6],
              std::vector<uint8_t>* memory, const std::vector<FileId>& inputs, RecordPass pass) {
  OutputFile f;
  if (!StartOgf(m, f, dest, memory, inputs)) return false;
  uint64_t children = ChildrenSize(m);
  if (children > kOgfMaxChunkSize) {
    std::fprintf(m.out, "ERR: the model for '%s' would exceed 4 GiB.\n", dest.c_str());
    DiscardOutput(f);
    return false;
  }
  Bytes start;
  PutModelStart(start, level_bbox, static_cast<uint32_t>(children));
  WriteBytes(f, start.data(), start.size());
  std::fprintf(m.out, "making %u blocks\n", m.textured_count);
  // The written records, the number of each one's first child, and where each run begins.
  std::vector<uint32_t> written;
  std::vector<uint32_t> first_child;
  std::vector<size_t> runs;
  std::vector<uint64_t> run_bytes;
  uint32_t c = 0;
  for (uint32_t j = 0; j < m.obj_count; ++j) {
    const ObjRecord& rec = m.objects[j];
    if (!Written(m, rec)) continue;
    if (run_bytes.empty() || run_bytes.back() >= kRunBytes) {
      runs.push_back(written.size());
      run_bytes.push_back(0);
    }
    written.push_back(j);
    first_child.push_back(c);
    c += rec.lmap ? 2 : 1;
    run_bytes.back() += RecordBytes(rec);
  }
  runs.push_back(written.size());
  // Runs are encoded on every core and written in order by this thread alone, never idle while
  // there is work.
  unsigned threads = WorkerThreads();
  std::vector<Scratch> scratch(threads);
  uint32_t v_total = 0, i_total = 0;
  OrderedPipeline<Bytes>(
      run_bytes.size(), threads, PipelineWindow(threads, children, run_bytes.size()),
      [&](size_t r, Bytes& out, unsigned worker) {
        out.clear();
        out.reserve(run_bytes[r]);
        for (size_t i = runs[r]; i < runs[r + 1]; ++i) {
          EncodeRecord(m.objects[written[i]], first_child[i], pass, scratch[worker], out);
        }
      },
      [&](size_t r, Bytes& out) {
        if (f.failed) return;
        WriteBytes(f, out.data(), out.size());
        // The marks as each child would have printed them, had it been written on its own.
        for (size_t i = runs[r]; i < runs[r + 1]; ++i) {
          const ObjRecord& rec = m.objects[written[i]];
          v_total += rec.range[0].v_cnt;
          i_total += rec.range[0].i_cnt;
          Progress(m, ".", first_child[i]);
          if (rec.lmap) {
            v_total += rec.range[0].v_cnt;
            i_total += rec.range[0].i_cnt;
            Progress(m, "*", first_child[i] + 1);
          }
        }
      });
  return FinishOgf(m, f, v_total, i_total);
}

}  // namespace morvane
