/*
 * Runs the program once and makes its exit status, which is also 1 when the trace cannot be
 * written.
 */
#include <cstdio>
#include <new>
#include <string>

#include "app/driver.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  morvane::ProgramScope scope;
  morvane::RunRequest request;
  request.args = morvane::ProgramArguments(argc, argv);
  // Stays 1 when memory runs out, because the exception skips the assignment below.
  int status = 1;
  try {
    morvane::LevelModel model;
    status = morvane::Run(model, request);
  } catch (const std::bad_alloc&) {
    std::printf("ERR: out of memory.\n");
  }
  std::string reason;
  if (!morvane::FinishStandardOutput(reason)) {
    std::fprintf(stderr, "morvane: cannot write the trace: %s\n", reason.c_str());
    status = 1;
  }
  return status;
}
