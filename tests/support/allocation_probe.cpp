/*
 * Sends the replaced forms of operator new through one function that keeps the largest size
 * requested since the last reset; the matching deletes release with free.
 */
#include "support/allocation_probe.h"

#include <cstdlib>
#include <new>

// The replacements pair malloc with free throughout; GCC cannot see that across the boundary.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
size_t g_largest = 0;

void* Allocate(std::size_t n) {
  // Noted before malloc runs, so a huge request that then fails still counts.
  if (n > g_largest) g_largest = n;
  // malloc(0) may return null, which the throwing forms would take for failure, so zero bytes
  // become one.
  return std::malloc(n ? n : 1);
}
}  // namespace

namespace morvane::test {
void ResetLargestAllocation() {
  g_largest = 0;
}
size_t LargestAllocation() {
  return g_largest;
}
}  // namespace morvane::test

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n);
}
void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
// The size goes unused, as free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
