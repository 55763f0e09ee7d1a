/*
 * Guards a folder by locking a single byte of a file inside it, while the start of that file
 * carries the holder's process id as text. A refused process reads the id from there and closes
 * its own handle; a successful one hands its handle to the DirLock, whose destructor closes it.
 * Names arrive as UTF-8 and go through Wide before they reach the system.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/dir_lock.h"

namespace morvane {

namespace {

// The first call only measures and the second fills. An empty string returns early because
// MultiByteToWideChar treats a length of zero as an error.
std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The locked byte lies far past the holder's id, which others must still be able to read.
constexpr DWORD kLockOffsetHigh = 0x40000000;

}  // namespace

DirLock::~DirLock() {
  if (handle) CloseHandle(static_cast<HANDLE>(handle));  // the lock goes with the handle
}

LockResult LockFolder(const std::string& folder, const std::string& name, DirLock& lock,
                      int64_t& holder, std::string& error) {
  std::string path = folder + "\\" + name;
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = "cannot create '" + path + "': error " + std::to_string(GetLastError());
    return LockResult::kFailed;
  }
  // A locked range cannot be read through another handle, so the byte sits at offset 2^62
  // (0x40000000 in the high half); a range past the file's end may be locked.
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    // Taken before ReadFile and CloseHandle can replace it.
    DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) {
      char buf[32] = {};
      DWORD got = 0;
      OVERLAPPED start{};  // from the file's start, wherever the failed lock left its position
      holder = ReadFile(h, buf, sizeof buf - 1, &got, &start) && got > 0
                   ? std::strtoll(buf, nullptr, 10)
                   : 0;
      CloseHandle(h);
      return LockResult::kHeld;
    }
    CloseHandle(h);
    error = "cannot lock '" + path + "': error " + std::to_string(e);
    return LockResult::kFailed;
  }
  std::string id = std::to_string(GetCurrentProcessId()) + "\n";
  DWORD wrote = 0;
  // SetEndOfFile cuts at the file pointer, which therefore goes to the start first.
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(h);
  OVERLAPPED start{};
  WriteFile(h, id.data(), static_cast<DWORD>(id.size()), &wrote, &start);
  lock.handle = h;
  return LockResult::kLocked;
}

bool FileIdOf(const std::string& path, FileId& id) {
  // Asking for no access is enough to query the id, and backup semantics let a folder be opened
  // too.
  HANDLE h =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  id = FileId{info.dwVolumeSerialNumber,
              (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

}  // namespace morvane
