// Vertex, index and SWI blocks of the geometry chunks.
#include "levelkit/level_builder.h"

namespace levelkit {

Element El(uint8_t type, uint8_t usage, uint8_t usage_index) {
  return Element{0, 0, type, 0, usage, usage_index};
}

// A type missing from the switch has size 0, so it moves no later offset and adds nothing to the
// stride.
uint32_t ElementSize(uint8_t type) {
  switch (type) {
    case d3d::kFloat2:
      return 8;
    case d3d::kFloat3:
      return 12;
    case d3d::kD3dColor:
      return 4;
    case d3d::kShort2:
      return 4;
    case d3d::kShort4:
      return 8;
    default:
      return 0;
  }
}

// Works on its own copy, so the caller's list keeps its offsets. Sizes 12, 12 and 8 give offsets
// 0, 12 and 24.
Decl WithOffsets(Decl decl) {
  uint32_t offset = 0;
  for (Element& e : decl) {
    e.offset = static_cast<uint16_t>(offset);
    offset += ElementSize(e.type);
  }
  return decl;
}

Decl PlainDecl() {
  using namespace d3d;
  return WithOffsets({El(kFloat3, kPosition), El(kFloat3, kNormal), El(kFloat2, kTexcoord)});
}

// The offsets come out as 0, 12, 16, 20, 24 and 28, and the last element ends at 32.
Decl CompressedDecl() {
  using namespace d3d;
  return WithOffsets({El(kFloat3, kPosition), El(kD3dColor, kNormal), El(kD3dColor, kTangent),
                      El(kD3dColor, kBinormal), El(kShort2, kTexcoord, 0),
                      El(kShort2, kTexcoord, 1)});
}

namespace {

// Writes 2 + 2 + 4 × 1 = 8 bytes field by field, so the struct's layout in memory does not matter.
void PutElement(ByteWriter& w, const Element& e) {
  w.U16(e.stream).U16(e.offset).U8(e.type).U8(e.method).U8(e.usage).U8(e.usage_index);
}

void Append(Bytes& to, const Bytes& b) {
  to.insert(to.end(), b.begin(), b.end());
}

}  // namespace

// Nothing checks the values against the declaration: F32({1, 2}) adds 8 bytes whatever the
// elements are, which lets a block hold part of a vertex.
VBlock& VBlock::F32(std::initializer_list<float> values) {
  ByteWriter w;
  for (float f : values) w.F32(f);
  Append(data_, w.bytes());
  return *this;
}

VBlock& VBlock::U8x4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  Append(data_, {b0, b1, b2, b3});
  return *this;
}

VBlock& VBlock::I16x2(int16_t a, int16_t b) {
  Append(data_, ByteWriter().I16(a).I16(b).Take());
  return *this;
}

VBlock& VBlock::I16x4(int16_t a, int16_t b, int16_t c, int16_t d) {
  Append(data_, ByteWriter().I16(a).I16(b).I16(c).I16(d).Take());
  return *this;
}

VBlock& VBlock::Vertices(const Bytes& bytes) {
  Append(data_, bytes);
  return *this;
}

VBlock& VBlock::Plain(std::array<float, 3> pos, std::array<float, 3> normal,
                      std::array<float, 2> uv) {
  return F32({pos[0], pos[1], pos[2], normal[0], normal[1], normal[2], uv[0], uv[1]});
}

// The order of the calls must follow CompressedDecl(): 12 bytes of position, 3 × 4 of colours and
// 2 × 4 of texture coordinates make its 32-byte stride.
VBlock& VBlock::Compressed(std::array<float, 3> pos, std::array<uint8_t, 4> normal,
                           std::array<uint8_t, 4> tangent, std::array<uint8_t, 4> binormal,
                           std::array<int16_t, 2> uv, std::array<int16_t, 2> lmap_uv) {
  F32({pos[0], pos[1], pos[2]});
  for (const auto& c : {normal, tangent, binormal}) U8x4(c[0], c[1], c[2], c[3]);
  I16x2(uv[0], uv[1]);
  return I16x2(lmap_uv[0], lmap_uv[1]);
}

VBlock& VBlock::Count(uint32_t vertex_count) {
  count_ = vertex_count;
  return *this;
}

VBlock& VBlock::EndRecord(Element end) {
  end_ = end;
  return *this;
}

// A count that was set wins, even 0. Otherwise the division rounds down: 70 bytes at a stride of
// 32 count as 2 vertices.
uint32_t VBlock::VertexCount() const {
  if (count_) return *count_;
  uint32_t stride = 0;
  // Sums the element sizes and ignores the offsets, so gaps or overlaps set by hand do not change
  // the stride.
  for (const Element& e : decl_) stride += ElementSize(e.type);
  return stride ? static_cast<uint32_t>(data_.size() / stride) : 0;
}

Bytes VBlock::Encode() const {
  ByteWriter w;
  for (const Element& e : decl_) PutElement(w, e);
  // Written even after an empty declaration, so the element list ends with this record in each
  // block.
  PutElement(w, end_);
  // The data goes in whole whatever the count says; overriding the count changes that field alone.
  w.U32(VertexCount()).Append(data_);
  return w.Take();
}

IBlock& IBlock::Count(uint32_t indexes) {
  count_ = indexes;
  return *this;
}

// The override replaces the number only: three indices with Count(5) still write 4 + 3 × 2 = 10
// bytes.
Bytes IBlock::Encode() const {
  ByteWriter w;
  w.U32(count_.value_or(static_cast<uint32_t>(indices_.size())));
  for (uint16_t i : indices_) w.U16(i);
  return w.Take();
}

SwiBlock& SwiBlock::Record(uint32_t offset, uint16_t faces, uint16_t ignored) {
  records_.push_back({offset, faces, ignored});
  return *this;
}

SwiBlock& SwiBlock::Count(uint32_t swicnt) {
  count_ = swicnt;
  return *this;
}

SwiBlock& SwiBlock::Ignored(std::array<uint32_t, 4> head) {
  head_ = head;
  return *this;
}

// The size is 16 + 4 + 8 bytes a record, so two records make 36. The count may disagree with the
// records that follow.
Bytes SwiBlock::Encode() const {
  ByteWriter w;
  for (uint32_t v : head_) w.U32(v);
  w.U32(count_.value_or(static_cast<uint32_t>(records_.size())));
  for (const Rec& r : records_) w.U32(r.offset).U16(r.faces).U16(r.ignored);
  return w.Take();
}

namespace {

// Serves the three block classes, which need only a const Encode(). Blocks follow each other
// without padding or a length, so a reader finds the next one only by decoding the one before.
template <typename Block>
Bytes EncodeBlocks(const std::vector<Block>& blocks, std::optional<uint32_t> count) {
  ByteWriter w;
  w.U32(count.value_or(static_cast<uint32_t>(blocks.size())));
  for (const Block& b : blocks) w.Append(b.Encode());
  return w.Take();
}

}  // namespace

Bytes EncodeVertexBuffers(const std::vector<VBlock>& blocks, std::optional<uint32_t> count) {
  return EncodeBlocks(blocks, count);
}

Bytes EncodeIndexBuffers(const std::vector<IBlock>& blocks, std::optional<uint32_t> count) {
  return EncodeBlocks(blocks, count);
}

Bytes EncodeSwiBuffers(const std::vector<SwiBlock>& blocks, std::optional<uint32_t> count) {
  return EncodeBlocks(blocks, count);
}

}  // namespace levelkit
