#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane {

namespace {

constexpr size_t kBufferSize = 1 << 20;

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A hidden name beside the destination. The destination's own name may already use the whole
// length a folder entry can have, so only a prefix of it goes into the temporary name.
std::string TempName(const std::string& dest, int attempt) {
  std::string base = dest.substr(dest.find_last_of('/') + 1).substr(0, 200);
  return FolderOf(dest) + "/." + base + "." + std::to_string(getpid()) + "." +
         std::to_string(attempt) + ".tmp";
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void Fail(OutputFile& f) {
  if (!f.failed) f.error = errno ? errno : EIO;
  f.failed = true;
}

void Flush(OutputFile& f) {
  if (f.used == 0) return;
  if (!f.failed && !WriteAll(f.fd, f.buf.data(), f.used)) Fail(f);
  f.used = 0;
}

}  // namespace

OutputFile::~OutputFile() {
  DiscardOutput(*this);
}

bool CreateOutput(OutputFile& f, const std::string& dest, std::vector<uint8_t>* memory,
                  const std::vector<FileId>& inputs) {
  f.dest = dest;
  f.failed = false;
  f.error = 0;
  f.is_input = false;
  f.used = 0;
  if (memory) {
    f.memory = memory;
    memory->clear();
    return true;
  }
  if (dest.empty()) {
    f.error = ENOENT;
    return false;
  }
  struct stat st;
  if (stat(dest.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      f.error = EISDIR;
      return false;
    }
    FileId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    for (const FileId& input : inputs) {
      if (id == input) {
        f.is_input = true;
        return false;
      }
    }
    if (!S_ISREG(st.st_mode)) {
      f.direct = true;
      f.fd = open(dest.c_str(), O_WRONLY | O_CLOEXEC);
      if (f.fd < 0) {
        f.error = errno;
        return false;
      }
      f.buf.resize(kBufferSize);
      return true;
    }
  }
  std::string folder = FolderOf(dest);
  f.fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (f.fd < 0) {
    for (int attempt = 0; attempt < 100 && f.fd < 0; ++attempt) {
      f.tmp_path = TempName(dest, attempt);
      f.fd = open(f.tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (f.fd < 0 && errno != EEXIST) break;
    }
    if (f.fd < 0) {
      f.error = errno;
      f.tmp_path.clear();
      return false;
    }
  }
  f.buf.resize(kBufferSize);
  return true;
}

void WriteBytes(OutputFile& f, const void* data, size_t n) {
  // An empty span may come with a null pointer, which no copy may be given.
  if (n == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (f.memory) {
    f.memory->insert(f.memory->end(), p, p + n);
    return;
  }
  if (f.failed || f.fd < 0) return;
  if (n >= kBufferSize) {
    Flush(f);
    if (!f.failed && !WriteAll(f.fd, p, n)) Fail(f);
    return;
  }
  if (n > kBufferSize - f.used) Flush(f);
  std::memcpy(f.buf.data() + f.used, p, n);
  f.used += n;
}

bool CommitOutput(OutputFile& f) {
  if (f.memory) {
    f.memory = nullptr;
    return true;
  }
  if (f.fd < 0) return false;
  Flush(f);
  bool ok = !f.failed;
  if (f.direct) {
    if (close(f.fd) != 0 && ok) {
      Fail(f);
      ok = false;
    }
    f.fd = -1;
    f.buf = {};
    return ok;
  }
  if (ok && f.tmp_path.empty()) {
    // Give the unnamed file a name beside the destination, then move it over in one step.
    std::string proc = "/proc/self/fd/" + std::to_string(f.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TempName(f.dest, attempt);
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        f.tmp_path = name;
        break;
      }
      if (errno != EEXIST) break;
    }
    ok = !f.tmp_path.empty();
    if (!ok) Fail(f);
  }
  if (close(f.fd) != 0 && ok) {
    Fail(f);
    ok = false;
  }
  f.fd = -1;
  if (ok && std::rename(f.tmp_path.c_str(), f.dest.c_str()) != 0) {
    Fail(f);
    ok = false;
  }
  if (!ok && !f.tmp_path.empty()) unlink(f.tmp_path.c_str());
  f.tmp_path.clear();
  f.buf = {};
  return ok;
}

void DiscardOutput(OutputFile& f) {
  f.memory = nullptr;
  if (f.fd >= 0) {
    close(f.fd);
    f.fd = -1;
  }
  if (!f.tmp_path.empty()) unlink(f.tmp_path.c_str());
  f.tmp_path.clear();
  f.buf = {};
}

std::string OutputError(const OutputFile& f) {
  if (f.is_input) return "it is one of the level's files";
  return std::strerror(f.error ? f.error : EIO);
}

}  // namespace morvane
