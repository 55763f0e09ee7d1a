#pragma once
// The command line of mklevel.
#include <string>
#include <vector>

#include "level_plan.h"

namespace morvane::mklevel {

enum class ParseResult { kRun, kHelp, kError };

ParseResult ParseOptions(const std::vector<std::string>& args, Options& opt, std::string& error);

// The help text, with the names and elements of every vertex layout.
std::string Usage();

}  // namespace morvane::mklevel
