#pragma once
// The levels the seed corpus is made of, one for each feature of the format and each kind of
// damage the program knows, small enough for the fuzzer to mutate quickly.
#include <string>
#include <vector>

#include "container.h"

namespace morvane::fuzz {

struct NamedInput {
  std::string name;
  FuzzInput input;
};

std::vector<NamedInput> CorpusLevels();

// `level`, `level.geom` and `level.cform` of a folder, those that exist.
FuzzInput ReadLevelFolder(const std::string& folder, uint8_t selector);

}  // namespace morvane::fuzz
