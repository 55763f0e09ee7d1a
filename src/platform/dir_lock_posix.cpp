/*
 * Guards a folder with an flock on a file inside it, where the winner writes its process id as
 * text for those refused to read. The descriptor passes to the DirLock only on success, and
 * closing it ends the lock; each failure path closes it itself.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/dir_lock.h"

namespace morvane {

DirLock::~DirLock() {
  if (fd >= 0) close(fd);  // the lock goes with the last descriptor
}

LockResult LockFolder(const std::string& folder, const std::string& name, DirLock& lock,
                      int64_t& holder, std::string& error) {
  std::string path = folder + "/" + name;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot create '" + path + "': " + std::strerror(errno);
    return LockResult::kFailed;
  }
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // Saved at once, since close may overwrite errno before the message is built.
    int e = errno;
    if (e == EWOULDBLOCK) {
      // The last byte stays zero, so strtoll finds an end to the text.
      char buf[32] = {};
      ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
      holder = n > 0 ? std::strtoll(buf, nullptr, 10) : 0;
      close(fd);
      return LockResult::kHeld;
    }
    close(fd);
    error = "cannot lock '" + path + "': " + std::strerror(e);
    return LockResult::kFailed;
  }
  // Written only under the lock, so a refused process never wipes the holder's id.
  std::string id = std::to_string(getpid()) + "\n";
  // Without the id the lock holds all the same; only the next one's message lacks its holder.
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, id.data(), id.size(), 0);
  lock.fd = fd;
  return LockResult::kLocked;
}

bool FileIdOf(const std::string& path, FileId& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

}  // namespace morvane
