/*
 * Writes an output so that an existing destination on disk keeps its old content until the new one
 * is complete: the bytes go to a hidden temporary file in the same folder, which a commit moves
 * over the destination and a discard deletes. Creation picks one of three routes, a caller's
 * vector, a device or pipe written directly, or the temporary file, and the fields of f carry that
 * choice to the later calls. Names of temporary files also stand in a list shared by the whole
 * process, from which a console handler deletes them when the process is being ended.
 */
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "platform/output_file.h"
#include "platform/output_file_system.h"
#include "platform/system.h"
#include "platform/win32_support.h"

namespace morvane {

namespace {

// The -1 that marks "nothing open" in f.handle is also the value of INVALID_HANDLE_VALUE.
HANDLE HandleOf(const OutputFile& f) {
  return reinterpret_cast<HANDLE>(f.handle);
}

size_t LastSeparator(const std::string& path) {
  return path.find_last_of("/\\");
}

// "out\a.txt" gives "out" and "a.txt" gives ".". "C:\a.txt" gives "C:", which means the root only
// because the callers put a separator after it.
std::string FolderOf(const std::string& path) {
  size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

// ".NAME.PID.N.tmp" beside the destination, as on every system.
std::string TempName(const std::string& target, int attempt) {
  size_t slash = LastSeparator(target);
  // For "out/a.txt", process 812 and attempt 0 the result is "out/.a.txt.812.0.tmp".
  std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  return FolderOf(target) + "/." + base + "." + std::to_string(ProcessId()) + "." +
         std::to_string(attempt) + ".tmp";
}

void RemoveLeftovers(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard lock(mutex);
    // The lock covers only the set, not the scan: a second thread with the same folder returns at
    // once, without waiting for the files to be gone.
    if (!done.insert(folder).second) return;
  }
  WIN32_FIND_DATAW found;
  // The pattern only narrows the search. TempNameProcess decides, since other programs may have
  // files that match it.
  std::wstring pattern = Widen(folder) + L"\\.*.tmp";
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = Narrow(found.cFileName, wcslen(found.cFileName));
    uint64_t pid = TempNameProcess(name);
    // A file of this process or of another running one may still be being written.
    if (pid == 0 || pid == ProcessId() || ProcessRunning(pid)) continue;
    DeleteFileW((Widen(folder) + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Temporary files being written, removed by a Ctrl-C or a closed console before the process
// ends. A file being put in place holds the lock until it has the destination's name.
std::mutex pending_mutex;
// Wide names, as DeleteFileW takes them. Every use holds pending_mutex.
std::vector<std::wstring> pending;

// Windows calls this on a thread of its own, so it can wait for the mutex while CommitOutput holds
// it on another.
BOOL WINAPI RemovePending(DWORD) {
  std::lock_guard lock(pending_mutex);
  // Opened with FILE_SHARE_DELETE, each is removed when the ending process closes it.
  for (const std::wstring& name : pending) DeleteFileW(name.c_str());
  pending.clear();
  return FALSE;  // and the process ends as it would have
}

void Track(const std::string& tmp) {
  static std::once_flag installed;
  std::call_once(installed, [] { SetConsoleCtrlHandler(RemovePending, TRUE); });
  std::lock_guard lock(pending_mutex);
  pending.push_back(Widen(tmp));
}

// The caller holds pending_mutex; locking it here again would deadlock, as std::mutex is not
// recursive. A name that RemovePending has already cleared is simply not found.
void Untrack(const std::string& tmp) {
  std::wstring wide = Widen(tmp);
  for (size_t i = 0; i < pending.size(); ++i) {
    if (pending[i] == wide) {
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool Refuse(OutputFile& f, int error) {
  f.error = error;
  return false;
}

}  // namespace

bool SystemWrite(OutputFile& f, const uint8_t* p, size_t n, int& error) {
  while (n > 0) {
    // WriteFile takes a 32-bit length, so 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB when each
    // is written whole.
    DWORD piece = static_cast<DWORD>(std::min<size_t>(n, size_t{1} << 30)), wrote = 0;
    // A write that succeeds with no bytes counts as a failure, or the loop would never end.
    if (!WriteFile(HandleOf(f), p, piece, &wrote, nullptr) || wrote == 0) {
      error = ErrnoOf(GetLastError());
      return false;
    }
    p += wrote;
    n -= wrote;
  }
  return true;
}

bool CreateOutput(OutputFile& f, const std::string& dest, std::vector<uint8_t>* memory,
                  const std::vector<FileId>& inputs) {
  ResetOutput(f, dest);
  if (memory) {
    f.memory = memory;
    memory->clear();
    return true;
  }
  if (dest.empty()) return Refuse(f, ENOENT);
  std::wstring wide = Widen(dest);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Refuse(f, EISDIR);
  }
  if (dest.back() == '/' || dest.back() == '\\')
    return Refuse(f, attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : EISDIR);
  // Access 0 asks only for information about the file, and full sharing keeps this open from
  // getting in the way of others.
  HANDLE existing =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    bool disk = GetFileType(existing) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = disk && GetFileInformationByHandle(existing, &info);
    CloseHandle(existing);
    if (known) {
      // Volume and file index name the file itself, so another spelling of its path or a hard link
      // still matches. High 1 and low 5 make 4294967301.
      FileId id{info.dwVolumeSerialNumber,
                (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
      for (const FileId& input : inputs) {
        if (id == input) {
          f.is_input = true;
          return false;
        }
      }
    }
    if (!disk) {
      // NUL, CON, a pipe: written into.
      HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) return Refuse(f, ErrnoOf(GetLastError()));
      f.handle = reinterpret_cast<intptr_t>(h);
      f.direct = true;
      f.buf.resize(kOutputBufferSize);
      return true;
    }
    f.replacing = true;
  }
  std::string folder = FolderOf(dest);
  RemoveLeftovers(folder);
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; h == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    f.tmp_path = TempName(dest, attempt);
    h = CreateFileW(Widen(f.tmp_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    // CREATE_NEW never opens a file that exists. Only a taken name is worth the next number;
    // another error would most likely come back each time.
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    f.tmp_path.clear();
    return Refuse(f, ErrnoOf(GetLastError()));
  }
  Track(f.tmp_path);
  f.handle = reinterpret_cast<intptr_t>(h);
  f.buf.resize(kOutputBufferSize);
  return true;
}

bool CommitOutput(OutputFile& f) {
  if (f.memory) {
    f.memory = nullptr;
    return true;
  }
  if (f.handle == -1) return false;
  bool ok = FlushOutput(f);
  // Keeps the first error: a close that fails after a failed write must not hide the cause.
  auto fail = [&] {
    if (ok) f.error = ErrnoOf(GetLastError());
    f.failed = true;
    ok = false;
  };
  HANDLE h = HandleOf(f);
  if (f.direct) {
    if (!CloseHandle(h)) fail();
    f.handle = -1;
    f.buf = {};
    return ok;
  }
  // The data goes to the disk before the destination's name does, so the name should not end up on
  // content that was never stored.
  if (ok && !FlushFileBuffers(h)) fail();
  // Taken after the slow flush and held to the end, so RemovePending runs either before the move
  // or after the name has left the list.
  std::lock_guard lock(pending_mutex);
  if (!CloseHandle(h)) fail();
  f.handle = -1;
  std::wstring tmp = Widen(f.tmp_path);
  // The replaced file's name is taken over; a hidden temporary file must not make it hidden.
  if (ok) SetFileAttributesW(tmp.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (ok && !MoveFileExW(tmp.c_str(), Widen(f.dest).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail();
  }
  // After a failure the temporary file goes and the destination has not been replaced.
  if (!ok) DeleteFileW(tmp.c_str());
  Untrack(f.tmp_path);
  f.tmp_path.clear();
  f.buf = {};
  return ok;
}

// After a commit the handle is -1 and tmp_path empty, so nothing is closed or deleted here. A
// caller's vector keeps its content; only the pointer to it is dropped.
void DiscardOutput(OutputFile& f) {
  f.memory = nullptr;
  if (f.handle != -1) {
    CloseHandle(HandleOf(f));
    f.handle = -1;
  }
  if (!f.tmp_path.empty()) {
    DeleteFileW(Widen(f.tmp_path).c_str());
    std::lock_guard lock(pending_mutex);
    Untrack(f.tmp_path);
  }
  f.tmp_path.clear();
  f.buf = {};
  f.used = 0;
}

}  // namespace morvane
