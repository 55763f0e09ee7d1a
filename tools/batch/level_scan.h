#pragma once
// Finding the levels of a batch: every folder at or below a root that holds a file `level`.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::batch {

struct LevelFolder {
  // The folder's path relative to the root, '/' between its parts: the name of its outputs.
  // The root itself, when it holds a level, is named after its own last part.
  std::string name;
  std::filesystem::path dir;  // absolute
  uint64_t input_bytes = 0;   // level, level.geom and level.cform, those that exist
};

struct LevelScan {
  std::vector<LevelFolder> levels;    // sorted part by part, so a folder's levels follow it
  std::vector<std::string> problems;  // folders that could not be read, and why
};

// Folders reached through symbolic links are not entered (a `level` that is a link to a file
// counts). `skip`, when not empty, is a folder that is not entered either (the batch's output
// folder when it lies inside the root).
LevelScan FindLevels(const std::filesystem::path& root, const std::filesystem::path& skip);

}  // namespace morvane::batch
