#include "toolkit/model_input.h"

#include <cerrno>

namespace morvane::tool {

bool ReadModelFile(const Messages& m, const std::string& path, FileBytes& bytes) {
  errno = 0;
  if (ReadWholeFile(path, bytes)) return true;
  // The one refusal that sets no error is a folder.
  m.Error("cannot read '" + path + "'", SystemReason(errno != 0 ? errno : EISDIR));
  return false;
}

void SayNotAModel(const Messages& m, const std::string& path, const OgfView& view) {
  std::string reason =
      view.problems.empty() ? "nothing of a model could be read" : view.problems.front().text;
  m.Error("'" + path + "' is not a model file", reason);
}

bool StartOutput(const Messages& m, OutputFile& file, const std::string& dest, FileId input,
                 std::vector<uint8_t>* memory) {
  if (CreateOutput(file, dest, memory, {input})) return true;
  m.Error("cannot create '" + dest + "'", file.is_input ? "it is the input" : OutputError(file));
  return false;
}

bool FinishOutput(const Messages& m, OutputFile& file) {
  if (CommitOutput(file)) return true;
  m.Error("cannot write '" + file.dest + "'", OutputError(file));
  return false;
}

}  // namespace morvane::tool
