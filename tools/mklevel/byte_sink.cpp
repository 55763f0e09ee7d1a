/*
 * Collects output in one large buffer and passes it to an unbuffered stdio file when the buffer
 * fills or the sink closes. A failed write is remembered in the sink and reported by CloseSink, so
 * callers need not check each put.
 */
#include "byte_sink.h"

namespace morvane::mklevel {

namespace {
constexpr size_t kSinkBuffer = size_t{4} << 20;
}

bool OpenSink(ByteSink& sink, const std::string& path) {
  sink.path = path;
  sink.file = std::fopen(path.c_str(), "wb");
  if (!sink.file) return false;
  // Our own buffer already makes the writes large; a second copy in stdio would only cost time.
  std::setvbuf(sink.file, nullptr, _IONBF, 0);
  sink.buf.resize(kSinkBuffer);
  sink.used = 0;
  sink.flushed = 0;
  sink.failed = false;
  return true;
}

void FlushSink(ByteSink& sink) {
  if (sink.used && !sink.failed &&
      std::fwrite(sink.buf.data(), 1, sink.used, sink.file) != sink.used)
    sink.failed = true;
  // The count advances even after a failure, so SinkOffset keeps giving consistent positions.
  sink.flushed += sink.used;
  sink.used = 0;
}

bool CloseSink(ByteSink& sink) {
  if (!sink.file) return false;
  FlushSink(sink);
  if (std::fclose(sink.file) != 0) sink.failed = true;
  sink.file = nullptr;
  return !sink.failed;
}

void PutBytes(ByteSink& s, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n) {
    size_t room = s.buf.size() - s.used;
    // Data larger than the buffer goes out in buffer-sized portions.
    if (room == 0) {
      FlushSink(s);
      room = s.buf.size();
    }
    size_t take = n < room ? n : room;
    std::memcpy(s.buf.data() + s.used, p, take);
    s.used += take;
    p += take;
    n -= take;
  }
}

}  // namespace morvane::mklevel
