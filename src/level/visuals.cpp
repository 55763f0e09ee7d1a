// The visuals chunk: objects made of sub-chunks; kept objects become records of the object table.
#include <algorithm>

#include "level/chunk_readers.h"
#include "level/warnings.h"
#include "model/level_format.h"
#include "model/visual_rules.h"

namespace morvane {

namespace {

// The sub-chunk that closes an object of each visual type; false for a type the format does not
// know, which leaves the closer as it was.
bool ClosingSubChunk(uint8_t type, uint32_t& closer) {
  switch (type) {
    case kVisualMesh:
    case kVisualProgressive:
    case kVisualTree:
      // Ends compares this id with the sub-chunk just read, so an object of these types can finish
      // right at its header.
      closer = MT4_HEAD;
      return true;
    case kVisualGroup:
      closer = OGF4_CHILDREN_L;
      return true;
    case kVisualType6:
      closer = kUnhandledCloser;
      return true;
    case kVisualTreeSwi:
      closer = MT4_SWICNTR;
      return true;
    default:
      return false;
  }
}

// One reader serves all objects of the chunk, and ReadObject resets the counters for each. Handle
// moves the cursor through a payload, while Ends keeps a separate count against the object's
// stated size, so the cursor and obj_pos can disagree.
struct VisualsReader {
  LevelModel& m;
  const Options& opt;
  Trace& t;
  Cursor& file;
  uint32_t obj_size = 0;
  // Ends adds up sub-chunk sizes here but not their 8-byte id and size pairs. Two plain sub-chunks
  // of 12 and 44 bytes give 56, though they take 72 bytes of the file.
  uint32_t obj_pos = 0;
  uint32_t last_chunk = 0;
  // The number of ranges finished in this object, at most kMaxRanges, and so also the index of the
  // range being filled.
  uint16_t range_count = 0;
  ObjRecord scratch = {};  // the current record in dump mode and when the table is full

  // Looks the record up at each call, because EndObject moves obj_count on. A dump or a full table
  // yields scratch, so the sub-chunk readers can write without a check of their own.
  ObjRecord& Current() {
    ObjRecord* rec = opt.convert ? CurrentRecord(m) : nullptr;
    return rec ? *rec : scratch;
  }

  // A container beyond the record's two ranges has nowhere to go.
  bool RoomForRange() {
    if (range_count < kMaxRanges) return true;
    if (opt.convert) {
      t.Warn("!!! obj[%u]: no room for a third geometry range, container ignored\n", m.obj_count);
    }
    return false;
  }

  // The first SWI record's window, in the range read last.
  void StoreSwiData(uint16_t sz, uint32_t off) {
    if (range_count == 0) {
      t.Warn("!!! obj[%u]: OGF4_SWIDATA without a geometry range, ignored\n", m.obj_count);
      return;
    }
    ObjRecord& cur = Current();
    ObjRange& r = cur.range[range_count - 1];
    // Traced before the update, since the line shows the old index count beside the new one.
    t.Line("    *obj[%u].type[0x%02X].range[%u].swi[0] = sz %u -> %u, off %u\n", m.obj_count,
           cur.type, range_count - 1u, r.i_cnt, sz, off);
    // The offset counts from the range's own start: a range of 300 indices at 600, given a window
    // of 150 at 30, becomes 150 indices at 630.
    r.i_off += off;
    r.i_cnt = sz;
  }

  // Each reads one sub-chunk's payload; false when the chunk ends inside it.
  bool Head(uint32_t size);
  bool SwiData(uint32_t size);
  bool VContainer(uint32_t size);
  bool IContainer(uint32_t size);
  bool GContainer(uint32_t size);
  bool ChildrenL(uint32_t size);
  bool TreeDef(uint32_t size);
  bool SwiCounter(uint32_t size);
  bool Unknown(uint32_t id, uint32_t size);

  bool Handle(uint32_t id, uint32_t size);
  // Advances obj_pos past the sub-chunk and tells whether the object ends with it.
  bool Ends(uint32_t id, uint32_t size);
  void EndObject();
  bool ReadObject();
};

bool VisualsReader::Head(uint32_t size) {
  // Two u8, one u16 and ten floats make 44 bytes. A header cut short changes neither the record
  // nor last_chunk.
  if (!file.has(44)) return false;
  file.u8();
  uint8_t type = file.u8();
  uint16_t sh_id = file.u16();
  float bbox[6];
  float bsphere[4];
  for (float& f : bbox) f = file.f32();
  for (float& f : bsphere) f = file.f32();
  t.Detail("    MT4_HEAD: type 0x%02X sh_id %d bs.c(%f,%f,%f), size = %u\n", type, sh_id,
           bsphere[0], bsphere[1], bsphere[2], size);
  // The fields are stored only when the object already has a finished range. Without one they are
  // just traced, though the type still selects the closer below.
  if (range_count != 0) {
    ObjRecord& cur = Current();
    cur.type = type;
    cur.sh_id = sh_id;
    for (int i = 0; i < 6; ++i) cur.bbox[i] = bbox[i];
    for (int i = 0; i < 4; ++i) cur.bsphere[i] = bsphere[i];
  }
  if (!ClosingSubChunk(type, last_chunk)) {
    WarnAndWait(t, "!!! unknown object (0x%02X) !!!\n", type);
  }
  return true;
}

bool VisualsReader::SwiData(uint32_t size) {
  t.Detail("    OGF4_SWIDATA, len: %d\n", static_cast<int32_t>(size));
  if (!file.has(28)) return false;
  file.skip(16);
  uint32_t count = file.u32();
  uint32_t off = file.u32();
  uint16_t faces = file.u16();
  file.skip(2);
  uint16_t sz = static_cast<uint16_t>(3u * faces);
  t.Detail("    swi[0 of %u] = sz %u, off %u\n", count, sz, off);
  if (opt.convert) StoreSwiData(sz, off);
  // The record above has already taken 28 bytes. For a smaller stated size, size - 28 would wrap
  // around to a huge skip, so that case returns first.
  if (size < 28) {
    t.Warn("!!! OGF4_SWIDATA of %u bytes is shorter than its 28-byte record\n", size);
    return true;
  }
  file.skip(size - 28);
  return !file.exhausted();
}

// Fills only the vertex half and leaves range_count alone, because the OGF4_ICONTAINER that
// follows completes the range. Read after its index container, a vertex container would land in
// the next range.
bool VisualsReader::VContainer(uint32_t size) {
  if (!file.has(12)) return false;
  uint32_t vb = file.u32(), off = file.u32(), cnt = file.u32();
  t.Detail("    OGF4_VCONTAINER: (v:#%d,%d,%d), size = %u\n", static_cast<int32_t>(vb),
           static_cast<int32_t>(off), static_cast<int32_t>(cnt), size);
  if (RoomForRange()) {
    ObjRange& r = Current().range[range_count];
    r.vb = vb;
    r.v_off = off;
    r.v_cnt = cnt;
  }
  return true;
}

bool VisualsReader::IContainer(uint32_t size) {
  if (!file.has(12)) return false;
  uint32_t ib = file.u32(), off = file.u32(), cnt = file.u32();
  t.Detail("    OGF4_ICONTAINER: (i:#%d,%d,%d), size = %u\n", static_cast<int32_t>(ib),
           static_cast<int32_t>(off), static_cast<int32_t>(cnt), size);
  if (RoomForRange()) {
    ObjRecord& cur = Current();
    ObjRange& r = cur.range[range_count];
    r.ib = ib;
    r.i_off = off;
    r.i_cnt = cnt;
    // Each finished range resets swi_idx, so a value from MT4_SWICNTR lasts only if it comes after
    // the containers.
    cur.swi_idx = kNoSwi;
    ++range_count;
  }
  return true;
}

bool VisualsReader::GContainer(uint32_t size) {
  if (!file.has(24)) return false;
  uint32_t v[6];
  for (uint32_t& x : v) x = file.u32();
  t.Detail("    OGF4_GCONTAINER: (v:#%d,%d,%d) (i:#%d,%d,%d), size = %u\n",
           static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
           static_cast<int32_t>(v[3]), static_cast<int32_t>(v[4]), static_cast<int32_t>(v[5]),
           size);
  if (RoomForRange()) {
    ObjRecord& cur = Current();
    // The payload has the order of ObjRange's fields, so reordering that struct would mix up the
    // values here.
    cur.range[range_count] = ObjRange{v[0], v[1], v[2], v[3], v[4], v[5]};
    cur.swi_idx = kNoSwi;
    ++range_count;
  }
  return true;
}

bool VisualsReader::ChildrenL(uint32_t size) {
  if (!file.has(4)) return false;
  uint32_t count = file.u32();
  t.Detail("    OGF4_CHILDREN_L, size = %d, objcnt = %u\n", static_cast<int32_t>(size), count);
  // Dividing the bytes left avoids an overflow in 4 * count: in 32 bits a count of 0x40000001
  // would come out as 4.
  if (count > file.left() / 4) {
    file.skip(file.left());
    return false;
  }
  file.skip(4ull * count);
  return true;
}

bool VisualsReader::TreeDef(uint32_t size) {
  if (!file.has(104)) return false;
  float xform[16];
  for (float& f : xform) f = file.f32();
  file.skip(40);
  t.Detail("    OGF4_TREEDEF2: xform[16] matrix, size = %u\n", size);
  // Unlike the header's fields, the transform is stored whether or not a range has been read.
  ObjRecord& cur = Current();
  for (int i = 0; i < 16; ++i) cur.xform[i] = xform[i];
  return true;
}

bool VisualsReader::SwiCounter(uint32_t size) {
  if (!file.has(4)) return false;
  uint32_t value = file.u32();
  t.Detail("    MT4_SWICNTR = %u, size = %u\n", value, size);
  Current().swi_idx = static_cast<uint16_t>(value);
  return true;
}

bool VisualsReader::Unknown(uint32_t id, uint32_t size) {
  t.Detail("    undef_chunk[0x#%02X], len: %d\n", id, static_cast<int32_t>(size));
  file.skip(size);
  return !file.exhausted();
}

bool VisualsReader::Handle(uint32_t id, uint32_t size) {
  switch (id) {
    case MT4_HEAD:
      return Head(size);
    case OGF4_SWIDATA:
      return SwiData(size);
    case OGF4_VCONTAINER:
      return VContainer(size);
    case OGF4_ICONTAINER:
      return IContainer(size);
    case OGF4_GCONTAINER:
      return GContainer(size);
    case OGF4_CHILDREN_L:
      return ChildrenL(size);
    case OGF4_TREEDEF2:
      return TreeDef(size);
    case MT4_SWICNTR:
      return SwiCounter(size);
    case OGF4_FASTPATH:
      // Its sub-chunks follow as if they were the object's own.
      t.Detail("    OGF4_FASTPATH: %u\n", size);
      return true;
    default:
      return Unknown(id, size);
  }
}

bool VisualsReader::Ends(uint32_t id, uint32_t size) {
  // The counts are 32-bit and wrap around, as the format's own reader's did.
  if (id == OGF4_SWIDATA) {
    // A size that would overrun the object counts as 8. With obj_pos 40 and obj_size 100, a size
    // of 70 gives 48, while a size of 60 gives 100 and completes the object.
    obj_pos += obj_pos + size > obj_size ? 8 : size;
  } else if (id == OGF4_CHILDREN_L) {
    obj_pos += size + 16;
  } else {
    obj_pos += size;
  }
  if (obj_pos == obj_size) {
    t.Detail("    object completed\n");
    return true;
  }
  // The uncounted 8-byte pairs leave obj_pos short, so the closer may end the object with up to 32
  // bytes open, the room of four pairs. With obj_size 200, obj_pos 168 ends it and 167 does not.
  if (id == last_chunk && obj_pos < obj_size && obj_size - obj_pos <= 32) {
    t.Detail("    object completed (forced EOO [%u - %u = %u])\n", obj_size, obj_pos,
             obj_size - obj_pos);
    return true;
  }
  // Ends an object of any type. Tested before the overrun below, so an object that closes this way
  // past its size gives no warning.
  if (id == MT4_SWICNTR) {
    t.Detail("    null_object completed (forced EOO [%u - %u = %u])\n", obj_size, obj_pos,
             obj_size - obj_pos);
    return true;
  }
  if (obj_pos > obj_size) {
    t.Warn("obj ended beyond limit (i %d szobj %d).\n", static_cast<int32_t>(obj_pos),
           static_cast<int32_t>(obj_size));
    return true;
  }
  return false;
}

void VisualsReader::EndObject() {
  if (opt.convert) {
    ObjRecord* cur = CurrentRecord(m);
    // Moving obj_count past a record is what keeps it; otherwise the next object fills the same
    // slot. A null cur means the table is full.
    if (range_count != 0 && cur && IsKeptVisual(cur->type, opt.no_lods_fake)) ++m.obj_count;
    // Looked up again because obj_count may have moved. This makes the next record at once, so
    // until the table is full it holds a record beyond the obj_count that are kept.
    ObjRecord& next = Current();
    next.type = 0;
    next.sh_id = 0;
  }
  range_count = 0;
}

// Reads one object; false when the chunk ended inside it.
bool VisualsReader::ReadObject() {
  uint32_t number = file.u32();
  obj_size = file.u32();
  t.Detail("  [ OBJECT#%04d ] size %d\n", static_cast<int32_t>(number),
           static_cast<int32_t>(obj_size));
  obj_pos = 0;
  last_chunk = 0;
  range_count = 0;
  bool whole = true;
  for (;;) {
    // An object cut short, here or in Handle, still goes through EndObject, so its record can be
    // kept if a range was finished.
    if (!file.has(8)) {
      whole = false;
      break;
    }
    uint32_t id = file.u32();
    uint32_t size = file.u32();
    t.Detail("   chunk = 0x%02X, size = %u\n", id, size);
    if (id > kLastSubChunkId) {
      WarnAndWait(t, "!!! incorrect block (%u), it is an object start\n", id);
    }
    if (opt.convert && m.obj_count >= kMaxObjects) {
      WarnAndWait(t, "!!! too many objects, maximum is %u\n", kMaxObjects);
    }
    // Handle must run before Ends, because Head sets last_chunk and the header may itself be the
    // closer.
    if (!Handle(id, size)) {
      whole = false;
      break;
    }
    if (Ends(id, size)) break;
  }
  EndObject();
  return whole;
}

}  // namespace

void ReadVisuals(ChunkContext& c, uint32_t len, Cursor& file) {
  if (len == 0) return;
  LevelModel& m = c.m;
  // Room for as many records as the chunk could hold, so that the table never moves while it
  // grows; memory is only taken as records are made.
  if (c.opt.convert) m.objects.reserve(std::min<size_t>(kMaxObjects, len / 8 + size_t{1}));
  VisualsReader reader{m, c.opt, c.trace, file};
  uint32_t remaining = len;
  for (;;) {
    if (!file.has(8)) {
      c.trace.Warn("!!! visuals chunk ends before its objects do (byte %zu of %u)\n", file.pos(),
                   len);
      return;
    }
    if (!reader.ReadObject()) {
      c.trace.Warn("!!! visuals chunk ends inside an object (byte %zu of %u)\n", file.pos(), len);
      return;
    }
    // The 8 is the object's own number and size. In a chunk of 1000 bytes, two objects of 492
    // bring this to 500 and then to 0.
    remaining -= 8 + reader.obj_size;  // wraps around as obj_pos does
    if (remaining == 0) {
      if (file.left() != 0) {
        c.trace.Warn("!!! visuals chunk has %zu bytes after its last object\n", file.left());
      }
      return;
    }
  }
}

}  // namespace morvane
