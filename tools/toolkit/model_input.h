#pragma once
// The model tools' edges: the model file read whole, the output put beside it, and what each
// says when it cannot be done.
#include <string>

#include "ogf/ogf_view.h"
#include "platform/file_input.h"
#include "platform/output_file.h"
#include "toolkit/tool_main.h"

namespace morvane::tool {

// False, with "<program>: cannot read '<path>': <reason>" said, when the file cannot be read.
bool ReadModelFile(const Messages& m, const std::string& path, FileBytes& bytes);

// "<program>: '<path>' is not a model file: <its first problem>".
void SayNotAModel(const Messages& m, const std::string& path, const OgfView& view);

// Starts the output `dest` (or into `memory` when given), which must not be the input by any
// name or link; false, with "<program>: cannot create '<dest>': <reason>" said, when it cannot.
bool StartOutput(const Messages& m, OutputFile& file, const std::string& dest, FileId input,
                 std::vector<uint8_t>* memory = nullptr);

// Puts the finished output in place; false, with "<program>: cannot write '<dest>': <reason>"
// said, when a write failed or it cannot be put in place.
bool FinishOutput(const Messages& m, OutputFile& file);

}  // namespace morvane::tool
