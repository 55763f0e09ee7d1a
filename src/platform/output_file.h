#pragma once
// The model file is written to an unnamed temporary file in the destination's folder and put in
// place only after every byte was written, so a failed or killed run never leaves half a model
// and never destroys an existing file of that name. A destination that is a device or a pipe
// (/dev/null, say) is written into directly: it cannot be replaced, nor should it be. A program
// that writes through it ignores SIGXFSZ, so that a file-size limit fails the write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_input.h"

namespace morvane {

struct OutputFile {
  std::string dest;
  std::vector<uint8_t>* memory = nullptr;  // in-memory target instead of a file
  int fd = -1;
  std::string tmp_path;  // set only when the folder cannot hold unnamed files
  bool direct = false;   // writing into the destination itself: a device or a pipe
  std::vector<uint8_t> buf;
  size_t used = 0;
  bool failed = false;
  int error = 0;          // errno of the first failure
  bool is_input = false;  // refused: the destination is one of the files the run reads

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// False when the destination is one of `inputs` or its folder cannot take a new file.
bool CreateOutput(OutputFile& f, const std::string& dest, std::vector<uint8_t>* memory,
                  const std::vector<FileId>& inputs = {});
void WriteBytes(OutputFile& f, const void* data, size_t n);
// Puts the finished file in place; false when any write failed or it cannot be put in place.
bool CommitOutput(OutputFile& f);
// Drops whatever was written; the destination is untouched.
void DiscardOutput(OutputFile& f);
// Why creating or writing failed, as a sentence without its full stop.
std::string OutputError(const OutputFile& f);

}  // namespace morvane
