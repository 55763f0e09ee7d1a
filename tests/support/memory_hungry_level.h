#pragma once
// A level small on disk and large in memory, to run the program out of memory on purpose in any
// conversion mode: thirty thousand visuals, each a record of the object table (over 400 bytes
// each) from 84 bytes of the level.
#include <cstdint>
#include <vector>

#include "levelkit/level_builder.h"

namespace morvane::test {

inline levelkit::LevelBuilder MemoryHungryLevel() {
  using namespace levelkit;
  std::vector<Object> objects;
  for (uint32_t n = 0; n < 30000; ++n) {
    objects.push_back(Object(n).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1));
  }
  return LevelBuilder().Version(14).Shaders({"sh/tex"}).Visuals(objects).EmptyGeom();
}

}  // namespace morvane::test
