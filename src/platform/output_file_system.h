#pragma once
// The system's half of the output file, for output_file.cpp.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/output_file.h"

namespace morvane {

// Writes all n bytes to f.handle; false, with the errno value in `error`, when it cannot.
bool SystemWrite(OutputFile& f, const uint8_t* p, size_t n, int& error);

// Drops what f held and makes it ready for `dest`, as every system's CreateOutput begins.
void ResetOutput(OutputFile& f, const std::string& dest);

// The process id in a temporary file's name ".NAME.PID.N.tmp", or 0 when the name is not one.
uint64_t TempNameProcess(const std::string& name);

}  // namespace morvane
