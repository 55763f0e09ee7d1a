#pragma once
// Tells the largest single allocation made since the last reset, so that a test can show that
// a count from a file never sizes an allocation beyond what the file could hold. Linking a test
// that calls these replaces the global operator new and delete of its binary.
#include <cstddef>

namespace morvane::test {

void ResetLargestAllocation();
size_t LargestAllocation();

}  // namespace morvane::test
