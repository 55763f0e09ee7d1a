#pragma once
// Independent pieces of work spread over a few threads. Which thread does a piece never changes
// what it computes, so results that are gathered by piece index are the same for any count.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <thread>
#include <vector>

namespace morvane {

// The machine's cores, or fewer when MORVANE_THREADS says so (for measurements).
inline unsigned WorkerThreads() {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (const char* env = std::getenv("MORVANE_THREADS")) {
    long wanted = std::strtol(env, nullptr, 10);
    if (wanted >= 1 && static_cast<unsigned long>(wanted) < cores) {
      return static_cast<unsigned>(wanted);
    }
  }
  return cores;
}

// Calls fn(begin, end) over consecutive ranges of [0, count), each of at most `grain` items,
// on up to `threads` threads (the caller's among them); returns when all are done.
template <typename Fn>
void ParallelFor(size_t count, size_t grain, unsigned threads, Fn&& fn) {
  grain = std::max<size_t>(grain, 1);
  size_t ranges = (count + grain - 1) / grain;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t r = next++; r < ranges; r = next++) {
      fn(r * grain, std::min(count, (r + 1) * grain));
    }
  };
  size_t helpers = std::min<size_t>(threads, ranges);
  std::vector<std::thread> pool;
  for (size_t t = 1; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

}  // namespace morvane
