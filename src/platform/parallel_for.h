#pragma once
// Independent pieces of work spread over a few threads. Which thread does a piece never changes
// what it computes, so results that are gathered by piece index are the same for any count. An
// exception thrown by a piece (running out of memory) stops the work and is thrown again on the
// calling thread once every thread has finished.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/system.h"

namespace morvane {

// The cores this process may run on (taskset and cgroups narrow them), or fewer when
// MORVANE_THREADS says so (for measurements).
inline unsigned WorkerThreads() {
  unsigned cores = AllowedCores();
  if (const char* env = std::getenv("MORVANE_THREADS")) {
    long wanted = std::strtol(env, nullptr, 10);
    if (wanted >= 1 && static_cast<unsigned long>(wanted) < cores) {
      return static_cast<unsigned>(wanted);
    }
  }
  return cores;
}

// Starts up to `count` threads running fn(t); as many as the system grants. A process short of
// memory or threads gets fewer, and the work is still done by those there are.
template <typename Fn>
void StartThreads(std::vector<std::thread>& pool, size_t count, Fn&& fn) {
  // Workers never take a signal: it goes to the thread that started them, which may be keeping
  // it away from a file being put in place.
  SignalsBlocked quiet;
  for (size_t t = 0; t < count; ++t) {
    try {
      pool.emplace_back(fn, static_cast<unsigned>(t));
    } catch (const std::system_error&) {
      return;
    }
  }
}

// The first exception of a group of threads, kept to be thrown again by the caller.
class FirstFailure {
 public:
  template <typename Fn>
  void Run(Fn&& fn) {
    try {
      fn();
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      failed_ = true;
    }
  }
  bool failed() const { return failed_; }
  void Rethrow() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
  std::atomic<bool> failed_{false};
};

// Calls fn(begin, end) over consecutive ranges of [0, count), each of at most `grain` items,
// on up to `threads` threads (the caller's among them); returns when all are done.
template <typename Fn>
void ParallelFor(size_t count, size_t grain, unsigned threads, Fn&& fn) {
  grain = std::max<size_t>(grain, 1);
  size_t ranges = (count + grain - 1) / grain;
  std::atomic<size_t> next{0};
  FirstFailure failure;
  auto work = [&](unsigned) {
    failure.Run([&] {
      for (size_t r = next++; r < ranges && !failure.failed(); r = next++) {
        fn(r * grain, std::min(count, (r + 1) * grain));
      }
    });
  };
  size_t helpers = std::min<size_t>(threads, ranges);
  std::vector<std::thread> pool;
  if (helpers > 1) StartThreads(pool, helpers - 1, work);
  work(0);
  for (std::thread& t : pool) t.join();
  failure.Rethrow();
}

// What the workers and the caller of OrderedPipeline share: which item is made next, which slot
// holds which made item, and how many items the caller has taken.
template <typename Item>
class PipelineSlots {
 public:
  PipelineSlots(size_t count, size_t window)
      : count_(count), window_(window), slots_(window), holds_(window, kEmpty) {}

  Item& Slot(size_t i) { return slots_[i % window_]; }

  // The next item for a worker to make, once a slot is free for it; false when none is left.
  bool Claim(size_t& i) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < taken_ + window_; });
    if (stop_ || next_ >= count_) return false;
    i = next_++;
    return true;
  }

  void Made(size_t i, bool failed) {
    {
      std::lock_guard lock(mutex_);
      holds_[i % window_] = i;
      if (failed) stop_ = true;
    }
    made_.notify_all();
  }

  // False when the pipeline stopped before item i was made.
  bool WaitFor(size_t i) {
    std::unique_lock lock(mutex_);
    made_.wait(lock, [&] { return stop_ || holds_[i % window_] == i; });
    return !stop_;
  }

  // Frees item i's slot; false, with the pipeline stopped, when taking it failed.
  bool Taken(size_t i, bool failed) {
    std::lock_guard lock(mutex_);
    holds_[i % window_] = kEmpty;
    ++taken_;
    if (failed) {
      stop_ = true;
      return false;
    }
    freed_.notify_one();
    return true;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    freed_.notify_all();
  }

 private:
  static constexpr size_t kEmpty = std::numeric_limits<size_t>::max();
  const size_t count_, window_;
  std::vector<Item> slots_;
  std::vector<size_t> holds_;  // which item a slot holds, once made
  std::mutex mutex_;
  std::condition_variable made_;   // the caller waits on it for the next item
  std::condition_variable freed_;  // workers wait on it for a slot
  size_t next_ = 0;                // the next item to make
  size_t taken_ = 0;               // items handed over
  bool stop_ = false;
};

// Makes items 0 to count-1 with make(i, item, worker) on `threads` worker threads and hands each
// to take(i, item) on the calling thread, in order. At most `window` made items wait to be
// taken, so memory stays bounded however many there are; an item's slot is reused once taken.
// `worker` (0 to threads - 1) lets make keep scratch memory of its own.
template <typename Item, typename Make, typename Take>
void OrderedPipeline(size_t count, unsigned threads, size_t window, Make&& make, Take&& take) {
  auto in_turn = [&] {
    Item item;
    for (size_t i = 0; i < count; ++i) {
      make(i, item, 0u);
      take(i, item);
    }
  };
  if (threads <= 1 || count <= 1) {
    in_turn();
    return;
  }
  PipelineSlots<Item> p(count, std::max<size_t>(window, 1));
  FirstFailure failure;
  auto worker = [&](unsigned id) {
    for (size_t i; p.Claim(i);) {
      failure.Run([&] { make(i, p.Slot(i), id); });
      p.Made(i, failure.failed());
    }
  };
  std::vector<std::thread> pool;
  StartThreads(pool, threads, worker);
  if (pool.empty()) {
    in_turn();
    return;
  }
  for (size_t i = 0; i < count && p.WaitFor(i); ++i) {
    failure.Run([&] { take(i, p.Slot(i)); });
    if (!p.Taken(i, failure.failed())) break;
  }
  p.Stop();
  for (std::thread& t : pool) t.join();
  failure.Rethrow();
}

}  // namespace morvane
