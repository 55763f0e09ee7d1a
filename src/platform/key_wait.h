#pragma once
#include <cstdio>

namespace morvane {

// Waits for one key press without echo when standard input is a terminal; returns at once
// otherwise, so that scripts never block. `out` is flushed first so the warning is visible.
void WaitForKey(FILE* out, bool enabled);

}  // namespace morvane
