#include <csignal>
#include <cstdio>
#include <new>

#include "app/driver.h"

int main(int argc, char** argv) {
  // A file-size limit must fail the model's write, not kill the run before it can clean up.
  std::signal(SIGXFSZ, SIG_IGN);
  morvane::RunRequest request;
  for (int i = 1; i < argc; ++i) request.args.emplace_back(argv[i]);
  int status = 1;
  try {
    morvane::LevelModel model;
    status = morvane::Run(model, request);
  } catch (const std::bad_alloc&) {
    std::printf("ERR: out of memory.\n");
  }
  std::fflush(stdout);
  return status;
}
