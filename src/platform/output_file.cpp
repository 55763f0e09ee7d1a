#include "platform/output_file.h"

#include <cerrno>
#include <cstring>

#include "platform/output_file_system.h"

namespace morvane {

namespace {

void Flush(OutputFile& f) {
  if (f.used == 0) return;
  int error = 0;
  if (!f.failed && !SystemWrite(f, f.buf.data(), f.used, error)) {
    f.failed = true;
    f.error = error ? error : EIO;
  }
  f.used = 0;
}

}  // namespace

OutputFile::~OutputFile() {
  DiscardOutput(*this);
}

void WriteBytes(OutputFile& f, const void* data, size_t n) {
  // An empty span may come with a null pointer, which no copy may be given.
  if (n == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (f.memory) {
    f.memory->insert(f.memory->end(), p, p + n);
    return;
  }
  if (f.failed || f.handle == -1) return;
  if (n >= kOutputBufferSize) {
    Flush(f);
    int error = 0;
    if (!f.failed && !SystemWrite(f, p, n, error)) {
      f.failed = true;
      f.error = error ? error : EIO;
    }
    return;
  }
  if (n > kOutputBufferSize - f.used) Flush(f);
  std::memcpy(f.buf.data() + f.used, p, n);
  f.used += n;
}

bool FlushOutput(OutputFile& f) {
  Flush(f);
  return !f.failed;
}

std::string OutputError(const OutputFile& f) {
  if (f.is_input) return "it is one of the level's files";
  return std::strerror(f.error ? f.error : EIO);
}

}  // namespace morvane
