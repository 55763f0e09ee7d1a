/*
 * Packs a built level into byte buffers, runs the program over them and gathers status, trace and
 * model bytes in one result. The request only points at the files, the output vector and the
 * stream, so these must live until Run returns.
 */
#include "support/in_memory_run.h"

#include <memory>

#include "support/trace_capture.h"

namespace morvane::test {

MemoryLevel LevelFiles(const levelkit::LevelBuilder& level) {
  MemoryLevel files;
  files.level = level.LevelBytes();
  if (level.HasGeom()) files.geom = level.GeomBytes();
  if (level.HasCform()) files.cform = level.CformBytes();
  return files;
}

MemoryRun RunInMemory(const MemoryLevel& files, const std::vector<std::string>& args,
                      LevelModel* model) {
  MemoryRun run;
  TraceCapture trace;
  RunRequest request;
  request.args = args;
  request.memory_level = &files;
  request.memory_output = &run.ogf;
  request.out = trace.out();
  request.key_wait = false;
  // The model is large: on the heap, as main keeps it.
  std::unique_ptr<LevelModel> own;
  if (!model) {
    own = std::make_unique<LevelModel>();
    model = own.get();
  }
  run.status = Run(*model, request);
  // Take closes the stream, so it has to wait until Run has finished printing.
  run.trace = trace.Take();
  return run;
}

MemoryRun RunInMemory(const levelkit::LevelBuilder& level, const std::string& mode,
                      const std::string& dest) {
  return RunInMemory(LevelFiles(level), {mode, dest});
}

std::string ConversionTrace(const std::string& trace) {
  static const std::string kLoaded = "loading OK\n";
  // Each loaded file can print this line, so the last one is searched for; a trace without it
  // comes back whole.
  size_t at = trace.rfind(kLoaded);
  return at == std::string::npos ? trace : trace.substr(at + kLoaded.size());
}

}  // namespace morvane::test
