#pragma once
// Finding the levels of a batch: every folder at or below a root that holds a file `level`, in
// any letter case (`LEVEL`, `Level`: archives unpacked from Windows have such names).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::batch {

// What a level's output was made from, one input file: its name as found, size and time.
struct InputStamp {
  std::string file;
  uint64_t bytes = 0;
  int64_t modified = 0;  // nanoseconds since 1970 began
  bool operator==(const InputStamp&) const = default;
};

struct LevelFolder {
  // The folder's path relative to the root, '/' between its parts: the name of its outputs.
  // The root itself, when it holds a level, is named after its own last part.
  std::string name;
  std::filesystem::path dir;  // absolute
  uint64_t input_bytes = 0;   // level, level.geom and level.cform, those that exist
  // Those files as found, each under its own name: what morvane reads.
  std::vector<std::filesystem::path> inputs;
  std::vector<InputStamp> stamps;  // the same files
};

// The level's files, as morvane looks for them: the lower-case name, or else the one file of the
// folder that matches it without regard to letter case.
inline constexpr const char* kLevelFiles[] = {"level", "level.geom", "level.cform"};

struct LevelScan {
  std::vector<LevelFolder> levels;    // sorted part by part, so a folder's levels follow it
  std::vector<std::string> problems;  // folders that could not be read, and why
};

// Folders reached through symbolic links are not entered (a `level` that is a link to a file
// counts). `skip`, when not empty, is a folder that is not entered either (the batch's output
// folder when it lies inside the root).
LevelScan FindLevels(const std::filesystem::path& root, const std::filesystem::path& skip);

}  // namespace morvane::batch
