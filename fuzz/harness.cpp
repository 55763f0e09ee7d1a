/*
 * Runs the program once over in-memory level files and reports the first rule that the outcome
 * breaks. CheckRun() prepares the destination and the trace, calls Run(), then checks in turn the
 * status against the trace, the destination folder and the model bytes. Later checks report only
 * while `problem` is still empty, so the first finding is kept. The folder is read and removed
 * before the model is examined, whatever the status check found.
 */
#include "harness.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "level/warning_lines.h"
#include "ogf/ogf_reader.h"
#include "platform/file_input.h"

namespace morvane::fuzz {

namespace {

namespace fs = std::filesystem;

std::string ModelProblem(const uint8_t* data, size_t size) {
  OgfFile f = ReadOgf(data, size);
  // Only layout problems fail the run; a problem of another kind that the reader lists is passed
  // over.
  for (const OgfProblem& p : f.problems) {
    if (p.kind == OgfProblemKind::kLayout) {
      return "model layout at offset " + std::to_string(p.offset) + ": " + p.text;
    }
  }
  if (!f.has_header || !f.has_description || !f.has_children) return "model is incomplete";
  for (const OgfChild& c : f.children) {
    if (!c.complete) return "model child " + std::to_string(c.chunk_id) + " is incomplete";
  }
  return {};
}

// A fresh folder for one run's real file; libFuzzer ends its process without running atexit
// handlers, so each run removes its own.
fs::path MakeFolder() {
  std::string pattern = (fs::temp_directory_path() / "morvane-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's inside `pattern` itself, so the string then holds the real name. A
  // failure gives an empty path, which CheckRun() reports.
  if (!mkdtemp(pattern.data())) return fs::path();
  return fs::path(pattern);
}

// The names in the folder, which is then removed.
std::vector<std::string> TakeFolder(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    names.push_back(e.path().filename().string());
  }
  fs::remove_all(folder, ec);
  return names;
}

// The trace in memory, so that the status can be checked against its lines.
struct Trace {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  ~Trace() {
    if (out) std::fclose(out);
    std::free(buf);
  }
  std::string Take() {
    // Closing first brings `buf` and `len` up to date, and clearing `out` keeps the destructor
    // from closing the stream twice. The destructor still frees the buffer.
    std::fclose(out);
    out = nullptr;
    return std::string(buf, len);
  }
};

// The run ended on an empty `level`, or an empty `level.geom` that its version needs.
bool EndsEmpty(const MemoryLevel& files, const std::string& trace) {
  auto ends = [&](std::string_view line) {
    return trace.size() >= line.size() &&
           trace.compare(trace.size() - line.size(), line.size(), line) == 0;
  };
  // Both files must have a value here; Check() tests that before it calls.
  return (files.level->empty() && ends("ERR: 'level' is empty.\n")) ||
         (files.geom->empty() && ends("ERR: 'level.geom' is empty.\n"));
}

std::string Check(const MemoryLevel& files, int status, const std::string& trace) {
  if (status != 0 && status != 1 && status != 2) return "status " + std::to_string(status);
  if (status != 1 && !files.level)
    return "status " + std::to_string(status) + " without a level file";
  // With every file there, nothing small enough to fuzz justifies a failed run, but an empty one.
  if (status == 1 && files.level && files.geom && !EndsEmpty(files, trace))
    return "status 1 although all level files are present";
  // Status 2 and a warning line must come together: either one without the other is a problem.
  // Status 1 is exempt.
  if (status != 1 && (status == 2) != HasWarningLine(trace)) {
    return status == 2 ? "status 2 without a warning line" : "status 0 with a warning line";
  }
  return {};
}

}  // namespace

RunCheck CheckRun(const MemoryLevel& files, int mode, Output output) {
  RunCheck rc;
  bool convert = mode >= 0 && mode < 8;
  fs::path folder = output == Output::kFile ? MakeFolder() : fs::path();
  if (output == Output::kFile && folder.empty()) {
    rc.problem = "no temporary folder for the model";
    return rc;
  }
  std::string dest = output == Output::kFile ? (folder / "fuzz.ogf").string() : "fuzz.ogf";
  auto m = std::make_unique<LevelModel>();
  std::vector<uint8_t> model;
  Trace trace;
  RunRequest rq;
  rq.args = {std::to_string(mode), dest};
  rq.memory_level = &files;
  rq.memory_output = output == Output::kMemory ? &model : nullptr;
  rq.out = trace.out;
  rq.key_wait = false;
  auto start = std::chrono::steady_clock::now();
  rc.status = Run(*m, rq);
  rc.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The level model is gone before the folder is listed, so whatever its destructor does to files
  // counts too.
  m.reset();
  rc.problem = Check(files, rc.status, trace.Take());
  bool written = convert && (rc.status == 0 || rc.status == 2);
  if (output == Output::kFile) {
    FileBytes bytes;
    // Has to come before TakeFolder(), which deletes the file.
    if (written && ReadWholeFile(dest, bytes)) model.assign(bytes.data, bytes.data + bytes.size);
    std::vector<std::string> names = TakeFolder(folder);
    std::vector<std::string> expected;
    // A dump or a failed run must leave the folder empty, so a partly written file left after
    // status 1 is caught by the comparison below.
    if (written) expected.push_back("fuzz.ogf");
    if (rc.problem.empty() && names != expected) {
      rc.problem = "the destination folder holds " + std::to_string(names.size()) + " files";
      for (const std::string& n : names) rc.problem += " '" + n + "'";
    }
  }
  rc.model_size = model.size();
  if (rc.problem.empty() && written) rc.problem = ModelProblem(model.data(), model.size());
  if (rc.problem.empty() && !convert && !model.empty()) rc.problem = "a dump produced a model";
  if (!rc.problem.empty()) rc.problem = "mode " + std::to_string(mode) + ": " + rc.problem;
  return rc;
}

}  // namespace morvane::fuzz
