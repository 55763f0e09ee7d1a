// Objects of the visuals chunk and their sub-chunks.
#include <stdexcept>

#include "levelkit/level_builder.h"

namespace levelkit {

// Leaving declared_size empty makes the written header carry the payload's real length. A value
// given here changes only that header field, while the payload still goes out whole.
Object& Object::Add(uint32_t id, Bytes payload, std::optional<uint32_t> declared_size) {
  subs_.push_back({true, id, std::move(payload), declared_size});
  return *this;
}

Object& Object::Head(uint8_t type, uint16_t sh_id, std::array<float, 6> bbox,
                     std::array<float, 3> centre, float radius) {
  ByteWriter w;
  w.U8(0).U8(type).U16(sh_id);
  for (float f : bbox) w.F32(f);
  for (float f : centre) w.F32(f);
  w.F32(radius);
  return Add(subchunk::kHead, w.Take());
}

Object& Object::VContainer(uint32_t vb, uint32_t v_off, uint32_t v_cnt) {
  return Add(subchunk::kVContainer, ByteWriter().U32(vb).U32(v_off).U32(v_cnt).Take());
}

Object& Object::IContainer(uint32_t ib, uint32_t i_off, uint32_t i_cnt) {
  return Add(subchunk::kIContainer, ByteWriter().U32(ib).U32(i_off).U32(i_cnt).Take());
}

Object& Object::GContainer(uint32_t vb, uint32_t v_off, uint32_t v_cnt, uint32_t ib, uint32_t i_off,
                           uint32_t i_cnt) {
  return Add(subchunk::kGContainer,
             ByteWriter().U32(vb).U32(v_off).U32(v_cnt).U32(ib).U32(i_off).U32(i_cnt).Take());
}

// The extra bytes follow the fixed fields and count towards the payload length, unless
// declared_size overrides the length in the header.
Object& Object::SwiData(uint32_t count, uint32_t offset, uint16_t faces, const Bytes& extra,
                        std::optional<uint32_t> declared_size) {
  ByteWriter w;
  w.Zeros(16).U32(count).U32(offset).U16(faces).U16(0).Append(extra);
  return Add(subchunk::kSwiData, w.Take(), declared_size);
}

Object& Object::ChildrenL(const std::vector<uint32_t>& children) {
  ByteWriter w;
  w.U32(static_cast<uint32_t>(children.size()));
  for (uint32_t c : children) w.U32(c);
  return Add(subchunk::kChildrenL, w.Take());
}

Object& Object::TreeDef2(const std::array<float, 16>& xform, Bytes tail) {
  // Forces the tail to exactly 40 bytes: a shorter one is padded with zeros, a longer one is cut.
  tail.resize(40, 0);
  ByteWriter w;
  for (float f : xform) w.F32(f);
  w.Append(tail);
  return Add(subchunk::kTreeDef2, w.Take());
}

Object& Object::SwiCntr(uint32_t value) {
  return Add(subchunk::kSwiCntr, ByteWriter().U32(value).Take());
}

// Nests only the inner object's sub-chunks, without its number or object size. They are serialised
// here, so later changes to inner do not reach this object.
Object& Object::FastPath(const Object& inner) {
  return Add(subchunk::kFastPath, inner.SubChunkBytes());
}

Object& Object::Raw(uint32_t id, const Bytes& payload, std::optional<uint32_t> declared_size) {
  return Add(id, payload, declared_size);
}

// Entries without a header are copied out as they are, which is why LastSize refuses to follow
// one.
Object& Object::RawBytes(const Bytes& bytes) {
  subs_.push_back({false, 0, bytes, std::nullopt});
  return *this;
}

Object& Object::LastSize(uint32_t declared_size) {
  if (subs_.empty() || !subs_.back().has_header)
    throw std::logic_error("Object::LastSize: the last thing added is not a sub-chunk");
  subs_.back().declared_size = declared_size;
  return *this;
}

// Overrides the size that Encode writes; ComputedObjSize keeps reporting the real one.
Object& Object::ObjSize(uint32_t obj_size) {
  obj_size_ = obj_size;
  return *this;
}

Bytes Object::SubChunkBytes() const {
  ByteWriter w;
  for (const Sub& s : subs_) {
    // The declared size never moves the data: a 12-byte payload declared as 20 still takes 12
    // bytes after its header.
    if (s.has_header)
      w.U32(s.id).U32(s.declared_size.value_or(static_cast<uint32_t>(s.payload.size())));
    w.Append(s.payload);
  }
  return w.Take();
}

uint32_t Object::ComputedObjSize() const {
  return static_cast<uint32_t>(SubChunkBytes().size());
}

// The size field counts the sub-chunks with their headers, but not the number and size fields in
// front of them.
Bytes Object::Encode() const {
  Bytes subs = SubChunkBytes();
  uint32_t size = obj_size_.value_or(static_cast<uint32_t>(subs.size()));
  return ByteWriter().U32(number_).U32(size).Append(subs).Take();
}

// Objects are joined in vector order with no count or padding between them.
Bytes EncodeVisuals(const std::vector<Object>& objects) {
  ByteWriter w;
  for (const Object& o : objects) w.Append(o.Encode());
  return w.Take();
}

}  // namespace levelkit
