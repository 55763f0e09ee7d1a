#pragma once
// What both writers' tests share: the fixed start of every model file. Reading one back is in
// support/model_walk.h.
#include <array>
#include <cstdint>

#include "levelkit/byte_writer.h"

namespace morvane::test {

// Header, description and children chunk header, as the format lays them out.
inline levelkit::ByteWriter ModelStart(const std::array<float, 6>& box, uint32_t children_size) {
  levelkit::ByteWriter w;
  w.U32(1).U32(44).U8(4).U8(1).U16(0);
  for (float v : box) w.F32(v);
  w.F32(0).F32(0).F32(0).F32(0);
  w.U32(18).U32(110).CStr("test_level\\test_level.object");
  for (int k = 0; k < 3; ++k) w.CStr("\\\\LEVELTOOLS\\converter").U32(0);
  w.U32(9).U32(children_size);
  return w;
}

}  // namespace morvane::test
