#pragma once
// Independent pieces of work spread over a few threads. Which thread does a piece never changes
// what it computes, so results that are gathered by piece index are the same for any count.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane {

// The cores this process may run on (taskset and cgroups narrow them), or fewer when
// MORVANE_THREADS says so (for measurements).
inline unsigned WorkerThreads() {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    cores = static_cast<unsigned>(CPU_COUNT(&allowed));
  }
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

// Makes items 0 to count-1 with make(i, item, worker) on `threads` worker threads and hands each
// to take(i, item) on the calling thread, in order. At most `window` made items wait to be
// taken, so memory stays bounded however many there are; an item's slot is reused once taken.
template <typename Item, typename Make, typename Take>
void OrderedPipeline(size_t count, unsigned threads, size_t window, Make&& make, Take&& take) {
  if (threads <= 1 || count <= 1) {
    Item item;
    for (size_t i = 0; i < count; ++i) {
      make(i, item, 0u);
      take(i, item);
    }
    return;
  }
  window = std::max<size_t>(window, 1);
  constexpr size_t kEmpty = std::numeric_limits<size_t>::max();
  std::vector<Item> slots(window);
  std::vector<size_t> holds(window, kEmpty);  // which item a slot holds, once made
  std::mutex mutex;
  std::condition_variable made;   // the caller waits on it for the next item
  std::condition_variable freed;  // workers wait on it for a slot
  size_t next = 0;   // the next item to make
  size_t taken = 0;  // items handed over
  auto worker = [&](unsigned id) {
    for (;;) {
      size_t i;
      {
        std::unique_lock lock(mutex);
        freed.wait(lock, [&] { return next >= count || next < taken + window; });
        if (next >= count) return;
        i = next++;
      }
      make(i, slots[i % window], id);
      {
        std::lock_guard lock(mutex);
        holds[i % window] = i;
      }
      made.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker, t);
  for (size_t i = 0; i < count; ++i) {
    {
      std::unique_lock lock(mutex);
      made.wait(lock, [&] { return holds[i % window] == i; });
    }
    take(i, slots[i % window]);
    {
      std::lock_guard lock(mutex);
      holds[i % window] = kEmpty;
      ++taken;
    }
    freed.notify_one();
  }
  freed.notify_all();
  for (std::thread& t : pool) t.join();
}

}  // namespace morvane
