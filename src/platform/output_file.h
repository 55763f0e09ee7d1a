#pragma once
// The model file is written to a temporary file in the destination's folder (unnamed where the
// system allows it) and put in place only after every byte was written, so a failed or killed
// run never leaves half a model and never destroys an existing file of that name. Signals wait
// while the finished file is named and moved; a later run into the same folder removes the
// temporary files of runs that were killed. A destination that is a symbolic link keeps it: the
// file it leads to is replaced, with its permission bits and, where allowed, its owner. A
// destination that is a device or a pipe (/dev/null, NUL) is written into directly: it cannot
// be replaced, nor should it be. Names are UTF-8. Errors are errno values on every system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_input.h"

namespace morvane {

// Bytes gathered before one write to the system.
constexpr size_t kOutputBufferSize = size_t{1} << 20;

struct OutputFile {
  std::string dest;
  std::vector<uint8_t>* memory = nullptr;  // in-memory target instead of a file
  intptr_t handle = -1;                    // the open file: a descriptor, or a Windows HANDLE
  std::string target;      // the file replaced: the destination after following its links
  std::string tmp_path;    // the temporary file's name, once it has one
  bool direct = false;     // writing into the destination itself: a device or a pipe
  bool replacing = false;  // the target exists and is replaced; its mode and owner follow
  uint32_t mode = 0, owner = 0, group = 0;
  std::vector<uint8_t> buf;
  size_t used = 0;
  bool failed = false;
  int error = 0;          // errno of the first failure ("Broken pipe" for a closed pipe)
  bool is_input = false;  // refused: the destination is one of the files the run reads

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// False when the destination is one of `inputs` (`is_input`), or it or its folder cannot take a
// new file (`error`). `inputs` are the files the run read; the tools pass their input.
bool CreateOutput(OutputFile& f, const std::string& dest, std::vector<uint8_t>* memory,
                  const std::vector<FileId>& inputs = {});
void WriteBytes(OutputFile& f, const void* data, size_t n);
// Writes out what is buffered; false when this or an earlier write failed.
bool FlushOutput(OutputFile& f);
// Puts the finished file in place; false when any write failed or it cannot be put in place.
bool CommitOutput(OutputFile& f);
// Drops whatever was written; the destination is untouched.
void DiscardOutput(OutputFile& f);
// Why creating or writing failed, as a sentence without its full stop.
std::string OutputError(const OutputFile& f);

}  // namespace morvane
