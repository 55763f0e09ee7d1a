#pragma once
// A level small on disk and large in memory, to run the program out of memory on purpose:
// thirty records each take the whole of one block of a hundred thousand vertices without normals,
// and one triangle each, so that every record gets normals of its own made from its faces:
// 36 MB of normals (and 4 MB a record to decode while they are made) from a 1.2 MB file.
#include <cstdint>
#include <vector>

#include "levelkit/level_builder.h"

namespace morvane::test {

inline levelkit::LevelBuilder MemoryHungryLevel() {
  using namespace levelkit;
  constexpr uint32_t kVertices = 100000;
  std::vector<float> positions;
  for (uint32_t k = 0; k < kVertices; ++k) {
    positions.insert(positions.end(), {static_cast<float>(k % 7), static_cast<float>(k % 5),
                                       static_cast<float>(k % 3)});
  }
  VBlock block({El(d3d::kFloat3, d3d::kPosition)});
  for (uint32_t k = 0; k < kVertices; ++k) {
    block.F32({positions[3 * k], positions[3 * k + 1], positions[3 * k + 2]});
  }
  std::vector<Object> objects;
  for (uint32_t n = 0; n < 30; ++n) {
    objects.push_back(Object(n).GContainer(0, 0, kVertices, 0, 0, 3).Head(0, 1));
  }
  return LevelBuilder()
      .Version(14)
      .Shaders({"sh/tex"})
      .Visuals(objects)
      .GeomVertexBuffers({block})
      .GeomIndexBuffers({IBlock({0, 1, 3})});
}

}  // namespace morvane::test
