#pragma once
// Buffered little-endian output: big writes only, errors kept until the file is closed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace morvane::mklevel {

struct ByteSink {
  FILE* file = nullptr;
  std::string path;
  std::vector<uint8_t> buf;
  size_t used = 0;
  uint64_t flushed = 0;  // bytes already handed to the file
  bool failed = false;
};

bool OpenSink(ByteSink& sink, const std::string& path);
void FlushSink(ByteSink& sink);
// Flushes and closes; false when any write failed.
bool CloseSink(ByteSink& sink);

inline uint64_t SinkOffset(const ByteSink& sink) {
  return sink.flushed + sink.used;
}

// Room for n bytes (n at most the buffer size), to be filled by the caller.
inline uint8_t* Reserve(ByteSink& sink, size_t n) {
  if (sink.buf.size() - sink.used < n) FlushSink(sink);
  uint8_t* p = sink.buf.data() + sink.used;
  sink.used += n;
  return p;
}

inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void StoreF32(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  StoreU32(p, bits);
}

inline void PutU8(ByteSink& s, uint8_t v) {
  *Reserve(s, 1) = v;
}
inline void PutU16(ByteSink& s, uint16_t v) {
  StoreU16(Reserve(s, 2), v);
}
inline void PutU32(ByteSink& s, uint32_t v) {
  StoreU32(Reserve(s, 4), v);
}
inline void PutI32(ByteSink& s, int32_t v) {
  PutU32(s, static_cast<uint32_t>(v));
}
inline void PutF32(ByteSink& s, float v) {
  StoreF32(Reserve(s, 4), v);
}
void PutBytes(ByteSink& s, const void* data, size_t n);
inline void PutChunkHeader(ByteSink& s, uint32_t id, uint32_t size) {
  PutU32(s, id);
  PutU32(s, size);
}

}  // namespace morvane::mklevel
