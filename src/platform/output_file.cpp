/*
 * Gathers output in a buffer and passes it on to SystemWrite, or appends it to a vector when the
 * target is memory. The first failure is kept in the OutputFile and turns later writes into
 * no-ops, so callers may write freely and check once through FlushOutput.
 */
#include "platform/output_file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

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
  // Emptied after a failure too, so that WriteBytes has room again.
  f.used = 0;
}

}  // namespace

uint64_t TempNameProcess(const std::string& name) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() < 8 || name[0] != '.' || !name.ends_with(kTail)) return 0;
  std::string_view rest(name.data() + 1, name.size() - 1 - kTail.size());
  // Takes the last dot and its digits, ten at most, off `rest`: `.a.ogf.1234.0.tmp` yields attempt
  // 0, then process 1234, and leaves `a.ogf`. Something must remain before each number.
  auto number = [&](uint64_t& value) {
    size_t dot = rest.find_last_of('.');
    if (dot == std::string_view::npos || dot + 1 == rest.size() || rest.size() - dot > 11) {
      return false;
    }
    value = 0;
    for (char c : rest.substr(dot + 1)) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    rest = rest.substr(0, dot);
    return !rest.empty();
  };
  uint64_t attempt = 0, pid = 0;
  if (!number(attempt) || !number(pid)) return 0;
  return pid;
}

void ResetOutput(OutputFile& f, const std::string& dest) {
  // Runs first, while the fields still describe the earlier output.
  DiscardOutput(f);
  f.dest = dest;
  f.target = dest;
  f.failed = false;
  f.error = 0;
  f.is_input = false;
  f.direct = false;
  f.replacing = false;
  f.used = 0;
}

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
  // Large spans skip the buffer, which is flushed first to keep the bytes in order.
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
