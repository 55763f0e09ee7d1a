#pragma once
// What the mode asks of a run. Read once from the command line and passed as const to every
// stage that decides by it.
namespace morvane {

struct Options {
  bool convert = false;  // clear: a dump, which only prints the level's structure
  bool optimized = false;
  bool no_lods_fake = false;
  bool use_lmap = false;
};

}  // namespace morvane
