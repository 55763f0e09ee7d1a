#pragma once
// Runs the whole program over a level held in memory and keeps the trace and the model file, so
// that conversion tests need no folder and large levels cost no disk.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "levelkit/level_builder.h"
#include "model/level_model.h"

namespace morvane::test {

struct MemoryRun {
  int status = -1;
  std::string trace;
  std::vector<uint8_t> ogf;
};

// A trace stream in memory; Take() closes it and gives everything printed.
class TraceCapture {
 public:
  TraceCapture() : out_(open_memstream(&buf_, &len_)) {}
  ~TraceCapture() { Take(); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  FILE* out() const { return out_; }
  std::string Take() {
    if (out_) {
      std::fclose(out_);
      out_ = nullptr;
      text_.assign(buf_, len_);
      std::free(buf_);
      buf_ = nullptr;
    }
    return text_;
  }

 private:
  char* buf_ = nullptr;
  size_t len_ = 0;
  FILE* out_ = nullptr;
  std::string text_;
};

inline MemoryRun RunInMemory(const levelkit::LevelBuilder& level, const std::string& mode,
                             const std::string& dest = "out.ogf") {
  MemoryLevel files;
  files.level = level.LevelBytes();
  if (level.HasGeom()) files.geom = level.GeomBytes();
  if (level.HasCform()) files.cform = level.CformBytes();
  MemoryRun run;
  TraceCapture trace;
  RunRequest request;
  request.args = {mode, dest};
  request.memory_level = &files;
  request.memory_output = &run.ogf;
  request.out = trace.out();
  request.key_wait = false;
  auto model = std::make_unique<LevelModel>();
  run.status = Run(*model, request);
  run.trace = trace.Take();
  return run;
}

// What the conversion printed: everything after the last file's "loading OK".
inline std::string ConversionTrace(const std::string& trace) {
  static const std::string kLoaded = "loading OK\n";
  size_t at = trace.rfind(kLoaded);
  return at == std::string::npos ? trace : trace.substr(at + kLoaded.size());
}

}  // namespace morvane::test
