// The fuzz target's operator new: every block comes from malloc as usual, except the object
// table, which a conversion run allocates at 30000 records and frees again. Under
// AddressSanitizer each such allocation is a fresh mapping whose first touch costs more than the
// whole rest of a small run, so that one block is kept and handed out again. While it is not in
// use it is poisoned, and the bytes after it always are, so reads past it and after its release
// are still reported.
#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <new>

#include "model/level_model.h"

namespace {

constexpr size_t kTableBytes = sizeof(morvane::ObjRecord) * morvane::kMaxObjects;
constexpr size_t kRedzone = 256;

void* table = nullptr;
bool table_in_use = false;

void* Allocate(size_t n) {
  if (n == kTableBytes && !table_in_use) {
    if (!table) {
      table = std::malloc(kTableBytes + kRedzone);
      if (!table) throw std::bad_alloc();
      ASAN_POISON_MEMORY_REGION(static_cast<char*>(table) + kTableBytes, kRedzone);
    }
    table_in_use = true;
    ASAN_UNPOISON_MEMORY_REGION(table, kTableBytes);
    return table;
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void Release(void* p) {
  if (p && p == table) {
    table_in_use = false;
    ASAN_POISON_MEMORY_REGION(table, kTableBytes);
    return;
  }
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
