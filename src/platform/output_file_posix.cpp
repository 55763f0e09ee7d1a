#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/output_file.h"
#include "platform/output_file_system.h"
#include "platform/system.h"

namespace morvane {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A hidden name beside the destination: ".NAME.PID.N.tmp". The destination's own name may
// already use the whole length a folder entry can have, so only a prefix of it is used.
std::string TempName(const std::string& target, int attempt) {
  std::string base = target.substr(target.find_last_of('/') + 1).substr(0, 200);
  return FolderOf(target) + "/." + base + "." + std::to_string(getpid()) + "." +
         std::to_string(attempt) + ".tmp";
}

// Temporary files left in `folder` by runs that were killed (kill -9 cannot be caught), each
// folder once a process.
void RemoveLeftovers(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard lock(mutex);
    if (!done.insert(folder).second) return;
  }
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    uint64_t pid = TempNameProcess(name);
    if (pid == 0 || pid == ProcessId() || ProcessRunning(pid)) continue;
    struct stat st;
    std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

// The name of the file a chain of symbolic links leads to; the last name when it leads nowhere
// yet, so that the file is created where the link points.
bool FollowLinks(const std::string& dest, std::string& target, int& error) {
  target = dest;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
  }
  error = ELOOP;
  return false;
}

bool Refuse(OutputFile& f, int error) {
  f.error = error;
  return false;
}

}  // namespace

bool SystemWrite(OutputFile& f, const uint8_t* p, size_t n, int& error) {
  int fd = static_cast<int>(f.handle);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w == 0 ? EIO : errno;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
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
  int error = 0;
  struct stat st;
  // A device or a pipe is written into by the name given, whatever links lead to it: the
  // links of /dev/fd/N and /dev/stdout name no file to follow.
  bool special = stat(dest.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  if (special) {
    f.target = dest;
  } else if (!FollowLinks(dest, f.target, error)) {
    return Refuse(f, error);
  }
  if (special || stat(f.target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Refuse(f, EISDIR);
    FileId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    for (const FileId& input : inputs) {
      if (id == input) {
        f.is_input = true;
        return false;
      }
    }
    if (!S_ISREG(st.st_mode)) {
      int fd = open(f.target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return Refuse(f, errno);
      f.handle = fd;
      f.direct = true;
      f.buf.resize(kOutputBufferSize);
      return true;
    }
    f.replacing = true;
    f.mode = st.st_mode & 07777;
    f.owner = st.st_uid;
    f.group = st.st_gid;
  }
  std::string folder = FolderOf(f.target);
  RemoveLeftovers(folder);
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    // A folder that cannot hold unnamed files: the temporary file is named from the start.
    f.tmp_path = TempName(f.target, attempt);
    fd = open(f.tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    f.tmp_path.clear();
    return Refuse(f, errno);
  }
  f.handle = fd;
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
  int fd = static_cast<int>(f.handle);
  auto fail = [&] {
    if (ok) f.error = errno ? errno : EIO;
    f.failed = true;
    ok = false;
  };
  if (f.direct) {
    if (close(fd) != 0) fail();
    f.handle = -1;
    f.buf = {};
    return ok;
  }
  if (ok && f.replacing) {
    // The owner first: changing it may clear the set-id bits that the mode then puts back.
    if (fchown(fd, f.owner, f.group) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), f.group);
    if (fchmod(fd, f.mode) != 0) fail();
  }
  {
    // From the moment the file has a name until it has the destination's, a signal would leave
    // it behind; signals wait until then.
    SignalsBlocked quiet;
    if (ok && f.tmp_path.empty()) {
      std::string proc = "/proc/self/fd/" + std::to_string(fd);
      for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempName(f.target, attempt);
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          f.tmp_path = name;
          break;
        }
        if (errno != EEXIST) break;
      }
      if (f.tmp_path.empty()) fail();
    }
    if (close(fd) != 0) fail();
    f.handle = -1;
    if (ok && std::rename(f.tmp_path.c_str(), f.target.c_str()) != 0) fail();
    if (!ok && !f.tmp_path.empty()) unlink(f.tmp_path.c_str());
    f.tmp_path.clear();
  }
  f.buf = {};
  return ok;
}

void DiscardOutput(OutputFile& f) {
  f.memory = nullptr;
  if (f.handle != -1) {
    close(static_cast<int>(f.handle));
    f.handle = -1;
  }
  if (!f.tmp_path.empty()) unlink(f.tmp_path.c_str());
  f.tmp_path.clear();
  f.buf = {};
  f.used = 0;
}

}  // namespace morvane
