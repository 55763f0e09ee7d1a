// libFuzzer target for the model reader and each model tool's path over it (model_paths.h). The
// input is one model file, in a heap block of exactly its length. Any sanitizer report, leak,
// crash or failed check fails the run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = CheckModelPaths(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "model fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
