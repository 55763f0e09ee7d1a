#pragma once
// The format's own warnings: printed and counted through the trace, then followed by a key wait
// while the trace's switch asks for one.
#include "platform/trace.h"

namespace morvane {

MORVANE_PRINTF(2, 3) void WarnAndWait(Trace& t, const char* format, ...);

}  // namespace morvane
