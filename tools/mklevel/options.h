#pragma once
// The command line of mklevel.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "level_plan.h"

namespace morvane::mklevel {

enum class ParseResult { kRun, kHelp, kError };

// Adds every option of mklevel to the parser, each writing its field of `opt`.
void DefineOptions(CLI::App& app, Options& opt);

// The arguments (without the program's name) as options, through DefineOptions.
ParseResult ParseOptions(const std::vector<std::string>& args, Options& opt, std::string& error);

// What --help prints after the options: the names and elements of every vertex layout.
std::string LayoutHelp();

}  // namespace morvane::mklevel
