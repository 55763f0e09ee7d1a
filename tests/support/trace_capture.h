#pragma once
// A trace stream held in memory, for the program's functions that print to a FILE*.
//
//   TraceCapture trace;
//   m.out = trace.out();
//   size_t from = trace.Size();
//   ...                                  // whatever prints
//   EXPECT_EQ(trace.Since(from), "...");
//   std::string all = trace.Take();     // closes the stream
#include <cstddef>
#include <cstdio>
#include <string>

namespace morvane::test {

class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The stream; null once Take() has closed it.
  FILE* out() const { return out_; }
  // How many bytes have been printed so far.
  size_t Size();
  // Everything printed after the first `from` bytes; the stream stays open.
  std::string Since(size_t from);
  // Everything printed so far; the stream stays open.
  std::string Text() { return Since(0); }
  // Closes the stream and gives everything printed; later calls give the same text.
  std::string Take();

 private:
  char* buf_ = nullptr;
  size_t len_ = 0;
  FILE* out_ = nullptr;
  std::string taken_;
};

}  // namespace morvane::test
