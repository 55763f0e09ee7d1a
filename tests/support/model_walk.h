#pragma once
// Reading a written model file back in the tests: the reader's problems as one printable text,
// and a walk that expects every size in the file to add up.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ogf/ogf_reader.h"

namespace morvane::test {

// One line a problem: "offset: text".
std::string Problems(const OgfFile& f);

// Reads the file and expects it whole: header, description and children chunk present, the
// children chunk the last thing in the file with its size to the end, every child complete, and
// no problem but those of the kinds allowed.
OgfFile WalkModel(const std::vector<uint8_t>& bytes,
                  std::initializer_list<OgfProblemKind> allowed = {});

}  // namespace morvane::test
