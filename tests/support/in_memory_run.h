#pragma once
// Runs the whole program over level files held in memory and keeps the trace and the model file,
// so that tests need no folder and large levels cost no disk. The model file always goes to
// memory; the destination named in the arguments is only printed.
//
//   MemoryRun run = RunInMemory(level_builder, "1");           // mode 1 into "out.ogf"
//   MemoryRun run = RunInMemory(files, {"8"}, &model);         // any arguments; model kept
#include <cstdint>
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

// The files the builder would write: level.geom and level.cform only where it has them.
MemoryLevel LevelFiles(const levelkit::LevelBuilder& level);

// Runs with these arguments (those after the program name) and no key wait. The run uses
// `model` when given, so that a test can look at it afterwards, and a fresh one otherwise.
MemoryRun RunInMemory(const MemoryLevel& files, const std::vector<std::string>& args,
                      LevelModel* model = nullptr);
// Converts or dumps in `mode`, to `dest`.
MemoryRun RunInMemory(const levelkit::LevelBuilder& level, const std::string& mode,
                      const std::string& dest = "out.ogf");

// What the conversion printed: everything after the last file's "loading OK".
std::string ConversionTrace(const std::string& trace);

}  // namespace morvane::test
