#pragma once
// What the end-to-end tests share: a small level that has every kind of chunk, and the size of a
// model without children; the trace's pieces come with them.
#include <cstddef>

#include "levelkit/level_builder.h"
#include "support/trace_lines.h"

namespace morvane::test {

// A model file without children: header chunk, description chunk, empty children chunk.
inline constexpr size_t kEmptyModelSize = 178;

// Version 14 with one chunk of every kind: a shader table of two entries, a kept object of shader
// id 2 (whose entry has a lightmap name) and a hierarchy object, one light, one crown, a skipped
// and an unknown chunk; level.geom with one vertex, index and SWI block; a level.cform header.
inline levelkit::LevelBuilder SmallCompleteLevel() {
  using namespace levelkit;
  return LevelBuilder()
      .Version(14)
      .Shaders({"default/stone", "lm_sh/wood,lmap_3,extra"})
      .Visuals({Object(0)
                    .GContainer(0, 0, 3, 0, 0, 3)
                    .Head(0, 2, {0, 0, 0, 1, 1, 0}, {0.5f, 0.5f, 0}, 0.75f),
                Object(7).Head(1, 0).ChildrenL({5, 6, 7})})
      .Lights({{3, 1, {1.5f, -2, 100}, {0, -1, 0}}})
      .Crowns({{{0.25f, 0, -4}, 123.456f, -7}})
      .Chunk(8, {1, 2, 3, 4, 5})
      .Chunk(16, {0xAB, 0xCD})
      .GeomVertexBuffers({VBlock(PlainDecl())
                              .Plain({0, 0, 0}, {0, 0, 1}, {0, 0})
                              .Plain({1, 0, 0}, {0, 0, 1}, {1, 0})
                              .Plain({0, 1, 0}, {0, 0, 1}, {0, 1})})
      .GeomIndexBuffers({IBlock({0, 1, 2})})
      .GeomSwiBuffers({SwiBlock(0, 1).Record(3, 5)})
      .Cform({0, 0, 0, 1, 1, 0}, 3, 1, 0x12);
}

}  // namespace morvane::test
