/*
 * Words a failed read: a change outranks errno, and a missing errno becomes EIO.
 */
#include "platform/file_input.h"

#include <cerrno>
#include <cstring>

namespace morvane {

std::string ReadError(const FileBytes& file) {
  if (file.changed) return "it changed while it was read";
  return std::strerror(file.error ? file.error : EIO);
}

}  // namespace morvane
