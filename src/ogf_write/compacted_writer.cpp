#include "ogf_write/compacted_writer.h"

#include <algorithm>

#include "model/visual_rules.h"
#include "ogf_write/chunk_writer.h"
#include "ogf_write/model_output.h"
#include "platform/output_file.h"
#include "platform/parallel_for.h"
#include "vertex/child_vertices.h"
#include "vertex/vertex_decoder.h"

namespace morvane {

namespace {

enum class BlockFate { kWritten, kPropFake, kNoVertices, kNoIndices };

BlockFate Fate(const Options& opt, const MixBlock& blk) {
  if (opt.no_lods_fake && IsPropFake(blk.tex)) return BlockFate::kPropFake;
  if (blk.v_cnt == 0) return BlockFate::kNoVertices;
  if (blk.i_cnt == 0) return BlockFate::kNoIndices;
  return BlockFate::kWritten;
}

// A block's child, encoded part by part: each part's vertices decoded a batch at a time into
// the worker's own few, its indices shifted as they are copied. True when the child holds an
// index past its vertex count.
bool EncodeBlock(const MixBlock& blk, uint32_t n, const VisualHeader& header,
                 std::vector<LevVertex>& batch, std::vector<uint16_t>& inds, Bytes& out) {
  bool past = false;
  constexpr uint32_t kBatch = 4096;
  batch.resize(kBatch);
  PutChildHead(out, n, header, blk.tex, blk.shader, blk.v_cnt, blk.i_cnt);
  for (const BlockPart& part : blk.parts) {
    for (uint32_t done = 0; done < part.v_cnt; done += kBatch) {
      uint32_t count = std::min(kBatch, part.v_cnt - done);
      // A packed part has no vertices of its own: its data() may be null, and no offset may be
      // added to it.
      const LevVertex* from = batch.data();
      if (part.packed_verts) {
        DecodePacked(*part.packed_verts, done, count, batch.data());
      } else {
        from = part.verts.data() + done;
      }
      PutVertexBatch(out, from, count, false);
    }
  }
  PutIndicesHead(out, blk.i_cnt);
  for (const BlockPart& part : blk.parts) {
    const uint16_t* from = part.inds.data();
    if (part.packed_inds) {
      inds.resize(part.i_cnt);
      ReadIndices(*part.packed_inds, part.i_cnt, inds.data());
      from = inds.data();
    }
    uint16_t largest = PutIndexBatch(out, from, part.i_cnt, part.shift);
    past = past || (part.i_cnt > 0 && largest >= blk.v_cnt);
  }
  return past;
}

uint64_t BlocksSize(const CompactedModel& cm, const Options& opt) {
  uint64_t children = 0;
  for (const MixBlock& blk : cm.blocks) {
    if (Fate(opt, blk) == BlockFate::kWritten) {
      children += 8 + ChildSize(blk.tex, blk.shader, blk.v_cnt, blk.i_cnt);
    }
  }
  return children;
}

// A block's line when it is not written; false for those that are not written silently.
bool PrintUnwritten(Trace& t, BlockFate fate) {
  switch (fate) {
    case BlockFate::kPropFake:
      return true;
    case BlockFate::kNoVertices:
      t.Line(" blk: vCount is zero sized!!!\n");
      return true;
    case BlockFate::kNoIndices:
      t.Line(" blk: iCount is zero sized!!!\n");
      return true;
    case BlockFate::kWritten:
      break;
  }
  return false;
}

}  // namespace

bool WriteCompactedOgf(const CompactedModel& cm, const Options& opt, Trace& t,
                       const OgfTarget& to) {
  OutputFile f;
  if (!StartOgf(t, f, to)) return false;
  uint64_t children = BlocksSize(cm, opt);
  if (!PutOgfStart(t, f, to, children)) return false;
  t.Line("making %u blocks\n", static_cast<uint32_t>(cm.blocks.size()));
  // Every block carries the level's box and no sphere.
  VisualHeader header;
  for (int k = 0; k < 6; ++k) header.bbox[k] = to.bbox[k];
  uint32_t v_total = 0, i_total = 0, past = 0;
  // Each block is encoded straight from its parts, on every core, and let go once written.
  unsigned threads = WorkerThreads();
  std::vector<std::vector<LevVertex>> batches(threads);
  std::vector<std::vector<uint16_t>> indices(threads);
  OrderedPipeline<EncodedPiece>(
      cm.blocks.size(), threads, PipelineWindow(threads, children, cm.blocks.size()),
      [&](size_t n, EncodedPiece& out, unsigned worker) {
        out.bytes.clear();
        out.past = 0;
        const MixBlock& blk = cm.blocks[n];
        if (Fate(opt, blk) != BlockFate::kWritten) return;
        out.bytes.reserve(8 + ChildSize(blk.tex, blk.shader, blk.v_cnt, blk.i_cnt));
        out.past = EncodeBlock(blk, static_cast<uint32_t>(n), header, batches[worker],
                               indices[worker], out.bytes);
      },
      [&](size_t n, EncodedPiece& out) {
        if (f.failed) return;
        const MixBlock& blk = cm.blocks[n];
        if (PrintUnwritten(t, Fate(opt, blk))) return;
        WriteBytes(f, out.bytes.data(), out.bytes.size());
        past += out.past;
        v_total += blk.v_cnt;
        i_total += blk.i_cnt;
        t.Text(".");
        if (n % 50 == 0) t.Line("\r%u", static_cast<uint32_t>(n));
      });
  return FinishOgf(t, f, v_total, i_total, past);
}

}  // namespace morvane
