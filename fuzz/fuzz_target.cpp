// libFuzzer target: the input is split into the three level files (container.h), and dump mode
// and one conversion mode (chosen by the input's selector byte) run over them. Bit 3 of the
// selector, or an odd length, sends the model to a real file instead of memory.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "container.h"
#include "harness.h"
#include "mutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane::fuzz;
  FuzzInput in = SplitInput(data, size);
  const int modes[2] = {kDumpMode, in.selector & 7};
  Output output = in.to_file ? Output::kFile : Output::kMemory;
  for (int mode : modes) {
    RunCheck rc = CheckRun(in.files, mode, output);
    if (!rc.problem.empty()) {
      std::fprintf(stderr, "morvane fuzz: %s\n", rc.problem.c_str());
      std::abort();
    }
  }
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  std::minstd_rand rng(seed);
  // One mutation in eight ignores the structure, so that headers and counts change too.
  if (rng() % 8 != 0) {
    size_t got = morvane::fuzz::MutateStructure(data, size, max_size, rng, LLVMFuzzerMutate);
    if (got != 0) return got;
  }
  return LLVMFuzzerMutate(data, size, max_size);
}
