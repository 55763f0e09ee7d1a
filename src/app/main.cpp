#include <cstdio>
#include <memory>
#include <new>

#include "app/driver.h"

int main(int argc, char** argv) {
  morvane::RunRequest request;
  for (int i = 1; i < argc; ++i) request.args.emplace_back(argv[i]);
  int status = 1;
  try {
    // The model holds large fixed tables: keep it off the stack.
    auto model = std::make_unique<morvane::LevelModel>();
    status = morvane::Run(*model, request);
  } catch (const std::bad_alloc&) {
    std::printf("ERR: out of memory.\n");
  }
  std::fflush(stdout);
  return status;
}
