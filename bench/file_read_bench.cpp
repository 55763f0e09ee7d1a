// What reading a level file whole costs against mapping it, as the program did before: the file
// is in the page cache (as it is on a second run), and every page is looked at once, as a
// conversion does. Sizes in MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_input.h"

namespace {

constexpr size_t kPage = 4096;

// A file of `mib` MiB in the temporary folder, made once per size.
std::string File(int64_t mib) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("morvane-read-bench-" + std::to_string(mib)))
          .string();
  if (std::filesystem::exists(path) &&
      std::filesystem::file_size(path) == static_cast<uintmax_t>(mib) << 20) {
    return path;
  }
  std::vector<uint8_t> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
  FILE* f = std::fopen(path.c_str(), "wb");
  for (int64_t i = 0; i < mib; ++i) std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
  return path;
}

uint32_t TouchPages(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t at = 0; at < n; at += kPage) sum += p[at];
  return sum;
}

void ReadWhole(benchmark::State& state) {
  std::string path = File(state.range(0));
  for (auto _ : state) {
    morvane::FileBytes f;
    if (!morvane::ReadWholeFile(path, f)) state.SkipWithError("cannot read");
    benchmark::DoNotOptimize(TouchPages(f.data, f.size));
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void Map(benchmark::State& state, int flags) {
  std::string path = File(state.range(0));
  size_t size = static_cast<size_t>(state.range(0)) << 20;
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | flags, fd, 0);
    close(fd);
    if (p == MAP_FAILED) state.SkipWithError("cannot map");
    benchmark::DoNotOptimize(TouchPages(static_cast<const uint8_t*>(p), size));
    munmap(p, size);
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void MapPopulated(benchmark::State& state) {
  Map(state, MAP_POPULATE);
}
void MapOnDemand(benchmark::State& state) {
  Map(state, 0);
}

BENCHMARK(ReadWhole)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(MapPopulated)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(MapOnDemand)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
