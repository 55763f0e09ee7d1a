#pragma once
// Streams a planned level into its folder: `level`, `level.geom` (versions above 12) and
// `level.cform`.
#include <cstdint>
#include <string>

#include "level_plan.h"

namespace morvane::mklevel {

struct WrittenSizes {
  uint64_t level = 0, geom = 0, cform = 0;
};

bool WriteLevel(const Plan& plan, WrittenSizes& sizes, std::string& error);

// Bytes of one visual's sub-chunks, headers included: the object size of its record.
uint32_t ObjectSize(const Visual& vis);

}  // namespace morvane::mklevel
