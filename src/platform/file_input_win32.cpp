/*
 * Reads a whole file into memory from VirtualAlloc and accepts it only if size and write time are
 * the same afterwards. ReadWholeFile turns folders away, opens the name and passes the handle to
 * ReadOpen, which sends all but disk files to ReadStream. Both ways read one after another from
 * the handle's own position. Failures come back through the thread's last error, which
 * ReadWholeFile turns into an errno value, or through the changed flag.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/file_input.h"
#include "platform/win32_support.h"

namespace morvane {

FileBlock::FileBlock(size_t size) : size_(size) {
  // VirtualAlloc fails for a size of zero, so an empty block keeps a null pointer.
  if (size == 0) return;
  void* p = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!p) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(p);
}

// Swapping leaves the old block with `other`, whose destructor releases it.
FileBlock& FileBlock::operator=(FileBlock&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

FileBlock::~FileBlock() {
  // MEM_RELEASE demands a size of 0 and frees the whole reservation.
  if (data_) VirtualFree(data_, 0, MEM_RELEASE);
}

namespace {

// The most asked of one ReadFile, 16 MiB, so that a size_t count always fits its DWORD parameter.
constexpr DWORD kPiece = DWORD{1} << 24;

// Reads until n bytes are in, or the end or an error comes first; false on an error.
bool ReadFull(HANDLE h, uint8_t* p, size_t n, size_t& got) {
  got = 0;
  while (got < n) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, kPiece)), r = 0;
    // A pipe whose writer has closed reports ERROR_BROKEN_PIPE; that is its end, not a failure.
    if (!ReadFile(h, p + got, want, &r, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE;
    if (r == 0) break;
    got += r;
  }
  return true;
}

bool ReadStream(HANDLE h, FileBytes& file) {
  size_t cap = 1 << 16, used = 0;
  FileBlock buf(cap);
  for (;;) {
    // The buffer starts at 64 KiB and doubles when full, so the copying stays in proportion to the
    // final size.
    if (used == cap) {
      FileBlock bigger(cap * 2);
      std::memcpy(bigger.data(), buf.data(), used);
      buf = std::move(bigger);
      cap *= 2;
    }
    DWORD r = 0;
    if (!ReadFile(h, buf.data() + used, static_cast<DWORD>(std::min<size_t>(cap - used, kPiece)),
                  &r, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      return false;
    }
    if (r == 0) break;
    used += r;
  }
  file.owned = std::move(buf);
  file.size = used;
  return true;
}

bool SameContents(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
         a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

bool ReadOpen(HANDLE h, FileBytes& file) {
  if (GetFileType(h) != FILE_TYPE_DISK) return ReadStream(h, file);
  BY_HANDLE_FILE_INFORMATION before, after;
  if (!GetFileInformationByHandle(h, &before)) return false;
  file.id = FileId{before.dwVolumeSerialNumber,
                   (uint64_t{before.nFileIndexHigh} << 32) | before.nFileIndexLow};
  uint64_t size64 = (uint64_t{before.nFileSizeHigh} << 32) | before.nFileSizeLow;
  // Can be true only where size_t is narrower than 64 bits; the cast below would then cut the size
  // short.
  if (size64 > SIZE_MAX) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  size_t size = static_cast<size_t>(size64), got = 0, extra_got = 0;
  FileBlock buf(size);
  uint8_t extra;
  // The second read goes on where the first stopped, so a byte from it means the file grew.
  if (!ReadFull(h, buf.data(), size, got) || !ReadFull(h, &extra, 1, extra_got)) return false;
  if (got != size || extra_got != 0 || !GetFileInformationByHandle(h, &after) ||
      !SameContents(before, after)) {
    file.changed = true;
    return false;
  }
  file.owned = std::move(buf);
  file.size = size;
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, FileBytes& file, bool) {
  file.error = 0;
  file.changed = false;
  std::wstring name = Widen(path);
  // Checked first because opening a folder without backup semantics fails as a denied access,
  // which would hide the real reason.
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    file.error = EISDIR;
    return false;
  }
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (path.empty() || h == INVALID_HANDLE_VALUE) {
    file.error = path.empty() ? ENOENT : ErrnoOf(GetLastError());
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return false;
  }
  bool ok = ReadOpen(h, file);
  // Taken before CloseHandle can change the last error.
  if (!ok && !file.changed) file.error = ErrnoOf(GetLastError());
  CloseHandle(h);
  if (!ok) return false;
  file.data = file.owned.data();
  return true;
}

}  // namespace morvane
