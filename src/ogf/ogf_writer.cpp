#include "ogf/ogf_writer.h"

#include <cstdint>

#include "model/visual_rules.h"
#include "ogf/chunk_writer.h"
#include "platform/output_file.h"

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

ChildGeometry Geometry(const ObjRecord& rec, bool lift) {
  const ObjRange& r = rec.range[0];
  return ChildGeometry{rec.verts ? rec.verts->data() : nullptr,
                       rec.packed_verts ? &*rec.packed_verts : nullptr, r.v_cnt,
                       rec.inds ? rec.inds->data() : nullptr, r.i_cnt, lift};
}

void Progress(LevelModel& m, const char* mark, uint32_t number) {
  std::fputs(mark, m.out);
  if (number % 50 == 0) std::fprintf(m.out, "\r%u", number);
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
    const ObjRecord& rec = m.objects[j];
    if (!Written(m, rec)) continue;
    const ObjRange& r = rec.range[0];
    children += 8 + ChildSize(*rec.tex, *rec.shader, r.v_cnt, r.i_cnt);
    if (rec.lmap) children += 8 + ChildSize(*rec.lmap, *rec.shader, r.v_cnt, r.i_cnt);
  }
  return children;
}

bool WriteOgf(LevelModel& m, const std::string& dest, const float level_bbox[6],
              std::vector<uint8_t>* memory, const std::vector<FileId>& inputs) {
  OutputFile f;
  if (!StartOgf(m, f, dest, memory, inputs)) return false;
  uint64_t children = ChildrenSize(m);
  if (children > UINT32_MAX) {
    std::fprintf(m.out, "ERR: the model for '%s' would exceed 4 GiB.\n", dest.c_str());
    DiscardOutput(f);
    return false;
  }
  PutModelStart(f, level_bbox, static_cast<uint32_t>(children));
  std::fprintf(m.out, "making %u blocks\n", m.textured_count);
  uint32_t c = 0;
  uint32_t v_total = 0, i_total = 0;
  for (uint32_t j = 0; j < m.obj_count && !f.failed; ++j) {
    const ObjRecord& rec = m.objects[j];
    if (!Written(m, rec)) continue;
    VisualHeader header = ChildHeader(rec);
    PutChild(f, c, header, *rec.tex, *rec.shader, Geometry(rec, false));
    v_total += rec.range[0].v_cnt;
    i_total += rec.range[0].i_cnt;
    Progress(m, ".", c);
    ++c;
    if (rec.lmap) {
      // The lightmap copy floats just above the surface; nothing reads the lifted y again.
      PutChild(f, c, header, *rec.lmap, *rec.shader, Geometry(rec, true));
      v_total += rec.range[0].v_cnt;
      i_total += rec.range[0].i_cnt;
      Progress(m, "*", c);
      ++c;
    }
  }
  return FinishOgf(m, f, v_total, i_total);
}

}  // namespace morvane
