/*
 * Collects what is printed to a FILE* in memory. While the stream is open the text is in buf_;
 * Take closes it and moves the text to taken_, which serves later calls.
 */
#include "support/trace_capture.h"

#include <stdio.h>

#include <cstdlib>
#include <stdexcept>

namespace morvane::test {

TraceCapture::TraceCapture() : out_(open_memstream(&buf_, &len_)) {
  if (!out_) throw std::runtime_error("cannot open a stream in memory");
}

TraceCapture::~TraceCapture() {
  Take();
}

size_t TraceCapture::Size() {
  if (!out_) return taken_.size();
  std::fflush(out_);
  return len_;
}

std::string TraceCapture::Since(size_t from) {
  // Size comes first because its flush brings buf_ and len_ up to date.
  size_t size = Size();
  const char* text = out_ ? buf_ : taken_.data();
  return from < size ? std::string(text + from, size - from) : std::string();
}

std::string TraceCapture::Take() {
  if (out_) {
    std::fclose(out_);
    out_ = nullptr;
    taken_.assign(buf_, len_);
    std::free(buf_);
    buf_ = nullptr;
  }
  return taken_;
}

}  // namespace morvane::test
