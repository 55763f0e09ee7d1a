// The level files: chunk order, chunk headers, the small chunks and the level.cform header.
#include "levelkit/level_builder.h"

#include <fstream>
#include <stdexcept>

namespace levelkit {

Bytes EncodeVersion(int32_t version) {
  return ByteWriter().I32(version).Take();
}

// The default count includes the empty entry 0: two entries give 3, followed by a lone zero byte
// and the two strings. A given count changes neither.
Bytes EncodeShaders(const std::vector<std::string>& entries, std::optional<uint32_t> count) {
  ByteWriter w;
  w.U32(count.value_or(static_cast<uint32_t>(entries.size() + 1))).U8(0);
  for (const std::string& e : entries) w.CStr(e);
  return w.Take();
}

// 4 + 4 + 48 puts pos at 56, its 12 bytes put rot at 68, and 28 zeros after rot fill the record to
// 108. No count is written, so a tail that is not a whole record leaves a payload length that 108
// does not divide.
Bytes EncodeLights(const std::vector<Light>& lights, const Bytes& tail) {
  ByteWriter w;
  for (const Light& l : lights) {
    w.I32(l.first).I32(l.type).Zeros(48);
    for (float f : l.pos) w.F32(f);
    for (float f : l.rot) w.F32(f);
    w.Zeros(28);
  }
  return w.Append(tail).Take();
}

// Records are packed with no padding after the 16-bit number, so the second one starts at byte 18.
Bytes EncodeCrowns(const std::vector<Crown>& crowns, const Bytes& tail) {
  ByteWriter w;
  for (const Crown& c : crowns) {
    for (float f : c.pos) w.F32(f);
    w.F32(c.value).I16(c.number);
  }
  return w.Append(tail).Take();
}

// Three 4-byte fields and six floats make 12 + 24 = 36 bytes.
Bytes EncodeCform(std::array<float, 6> bbox, int32_t verts, int32_t faces, uint32_t version) {
  ByteWriter w;
  w.U32(version).I32(verts).I32(faces);
  for (float f : bbox) w.F32(f);
  return w.Take();
}

// The type comes before the compression word, so read as one little-endian u32 the type is the low
// half. A declared size changes the header only; the payload is appended whole.
Bytes EncodeChunk(uint16_t type, const Bytes& payload, uint16_t compress,
                  std::optional<uint32_t> declared_size) {
  return ByteWriter()
      .U16(type)
      .U16(compress)
      .U32(declared_size.value_or(static_cast<uint32_t>(payload.size())))
      .Append(payload)
      .Take();
}

// The payload arrives already encoded and the type already chosen, so later calls to Version() do
// not alter this piece.
LevelBuilder& LevelBuilder::Add(bool geom, uint16_t type, Bytes payload) {
  pieces_.push_back({geom, true, type, 0, std::move(payload), std::nullopt});
  if (geom) has_geom_ = true;
  return *this;
}

// Looks at the latest piece of either file, so after a Geom method it is a chunk of level.geom.
// Cform methods and EmptyGeom() add no piece and leave the target as it was. The reference lasts
// only until the next piece is added, since the vector may move.
LevelBuilder::Piece& LevelBuilder::Last() {
  if (pieces_.empty() || !pieces_.back().has_header)
    throw std::logic_error("LevelBuilder::Last*: the last thing added is not a chunk");
  return pieces_.back();
}

// Versions 10 to 12 number the vertex and index buffer chunks the other way round.
uint16_t LevelBuilder::VertexType() const {
  // Evaluated when the buffers are added, so Version() has to come first: after Version(11) vertex
  // buffers get type 10, but those added before it keep 9.
  return version_ >= 10 && version_ <= 12 ? chunk::kIndexBuffers : chunk::kVertexBuffers;
}
uint16_t LevelBuilder::IndexType() const {
  return version_ >= 10 && version_ <= 12 ? chunk::kVertexBuffers : chunk::kIndexBuffers;
}

LevelBuilder& LevelBuilder::Version(int32_t version) {
  version_ = version;
  return Add(false, chunk::kVersion, EncodeVersion(version));
}

// Decodes the first four bytes as little-endian, so 14, 0, 0, 0 sets version 14. A shorter payload
// is still written but leaves version_ as it was. The top byte is made unsigned before the shift
// so that it cannot run into a sign bit.
LevelBuilder& LevelBuilder::VersionRaw(const Bytes& payload) {
  if (payload.size() >= 4)
    version_ = static_cast<int32_t>(payload[0] | payload[1] << 8 | payload[2] << 16 |
                                    static_cast<uint32_t>(payload[3]) << 24);
  return Add(false, chunk::kVersion, payload);
}

LevelBuilder& LevelBuilder::Shaders(const std::vector<std::string>& entries,
                                    std::optional<uint32_t> textures) {
  return Add(false, chunk::kShaders, EncodeShaders(entries, textures));
}

LevelBuilder& LevelBuilder::Lights(const std::vector<Light>& lights, const Bytes& tail) {
  return Add(false, chunk::kLights, EncodeLights(lights, tail));
}

LevelBuilder& LevelBuilder::Crowns(const std::vector<Crown>& crowns, const Bytes& tail) {
  return Add(false, chunk::kCrowns, EncodeCrowns(crowns, tail));
}

LevelBuilder& LevelBuilder::Visuals(const std::vector<Object>& objects) {
  return Add(false, chunk::kVisuals, EncodeVisuals(objects));
}

LevelBuilder& LevelBuilder::VertexBuffers(const std::vector<VBlock>& blocks,
                                          std::optional<uint32_t> numvblocks) {
  return Add(false, VertexType(), EncodeVertexBuffers(blocks, numvblocks));
}

LevelBuilder& LevelBuilder::IndexBuffers(const std::vector<IBlock>& blocks,
                                         std::optional<uint32_t> numiblocks) {
  return Add(false, IndexType(), EncodeIndexBuffers(blocks, numiblocks));
}

LevelBuilder& LevelBuilder::SwiBuffers(const std::vector<SwiBlock>& blocks,
                                       std::optional<uint32_t> numswiblocks) {
  return Add(false, chunk::kSwiBuffers, EncodeSwiBuffers(blocks, numswiblocks));
}

// The payload is not looked at, so a version chunk added this way does not affect the 9/10 swap.
LevelBuilder& LevelBuilder::Chunk(uint16_t type, const Bytes& payload) {
  return Add(false, type, payload);
}

LevelBuilder& LevelBuilder::RawBytes(const Bytes& bytes) {
  // With has_header false, FileBytes copies the bytes as they are, and the zero type and
  // compression word go unused.
  pieces_.push_back({false, false, 0, 0, bytes, std::nullopt});
  return *this;
}

LevelBuilder& LevelBuilder::GeomVertexBuffers(const std::vector<VBlock>& blocks,
                                              std::optional<uint32_t> numvblocks) {
  return Add(true, VertexType(), EncodeVertexBuffers(blocks, numvblocks));
}

LevelBuilder& LevelBuilder::GeomIndexBuffers(const std::vector<IBlock>& blocks,
                                             std::optional<uint32_t> numiblocks) {
  return Add(true, IndexType(), EncodeIndexBuffers(blocks, numiblocks));
}

LevelBuilder& LevelBuilder::GeomSwiBuffers(const std::vector<SwiBlock>& blocks,
                                           std::optional<uint32_t> numswiblocks) {
  return Add(true, chunk::kSwiBuffers, EncodeSwiBuffers(blocks, numswiblocks));
}

LevelBuilder& LevelBuilder::GeomChunk(uint16_t type, const Bytes& payload) {
  return Add(true, type, payload);
}

LevelBuilder& LevelBuilder::GeomRawBytes(const Bytes& bytes) {
  pieces_.push_back({true, false, 0, 0, bytes, std::nullopt});
  // This path does not go through Add, so it must set the flag itself for WriteTo to write the
  // file.
  has_geom_ = true;
  return *this;
}

LevelBuilder& LevelBuilder::EmptyGeom() {
  has_geom_ = true;
  return *this;
}

// Replaces whatever was set before, extra bytes included, so CformExtra and CformLength belong
// after it.
LevelBuilder& LevelBuilder::Cform(std::array<float, 6> bbox, int32_t verts, int32_t faces,
                                  uint32_t version) {
  cform_ = EncodeCform(bbox, verts, faces, version);
  return *this;
}

LevelBuilder& LevelBuilder::CformRaw(const Bytes& bytes) {
  cform_ = bytes;
  return *this;
}

LevelBuilder& LevelBuilder::CformExtra(const Bytes& bytes) {
  // With no header set, the extra bytes become the whole file.
  if (!cform_) cform_.emplace();
  cform_->insert(cform_->end(), bytes.begin(), bytes.end());
  return *this;
}

// Applies to the bytes gathered so far: after Cform, 40 keeps the 36-byte header and adds 4 zeros,
// while 20 cuts into it. A length of 0 still leaves the file set, so an empty one is written.
LevelBuilder& LevelBuilder::CformLength(size_t length) {
  if (!cform_) cform_.emplace();
  cform_->resize(length, 0);
  return *this;
}

LevelBuilder& LevelBuilder::LastCompress(uint16_t word) {
  Last().compress = word;
  return *this;
}

LevelBuilder& LevelBuilder::LastSize(uint32_t declared_size) {
  Last().declared_size = declared_size;
  return *this;
}

// Changes the stored type only; version_ and the payload stay as they are.
LevelBuilder& LevelBuilder::LastType(uint16_t type) {
  Last().type = type;
  return *this;
}

// Both files share one list, so their chunks may be added interleaved; the filter keeps the order
// within each file.
Bytes LevelBuilder::FileBytes(bool geom) const {
  ByteWriter w;
  for (const Piece& p : pieces_) {
    if (p.geom != geom) continue;
    w.Append(p.has_header ? EncodeChunk(p.type, p.payload, p.compress, p.declared_size)
                          : p.payload);
  }
  return w.Take();
}

Bytes LevelBuilder::LevelBytes() const {
  return FileBytes(false);
}
Bytes LevelBuilder::GeomBytes() const {
  return FileBytes(true);
}
// Empty both when nothing was set and when the file is empty; HasCform() tells the two apart.
Bytes LevelBuilder::CformBytes() const {
  return cform_.value_or(Bytes{});
}

namespace {

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the stream is tested afterwards to catch a failure that shows
  // only then.
  out.close();
  if (!out) throw std::runtime_error("levelkit: cannot write " + path.string());
}

}  // namespace

// Files are written one after another, so a throw leaves the earlier ones in place. A file that is
// not set is skipped, not deleted, so one already in the folder stays.
void LevelBuilder::WriteTo(const std::filesystem::path& folder) const {
  WriteFile(folder / "level", LevelBytes());
  if (has_geom_) WriteFile(folder / "level.geom", GeomBytes());
  if (cform_) WriteFile(folder / "level.cform", *cform_);
}

}  // namespace levelkit
