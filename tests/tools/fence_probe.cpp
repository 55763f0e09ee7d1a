// Compiled against the glTF export's include view by the tool_view_fence tests: its own headers
// and the skeleton's are there, another tool's are not.
#include "ogf2gltf/gltf_export.h"
#include "toolkit/tool_main.h"
#ifdef MORVANE_PROBE_OTHER_TOOL
#include "ogf2png/picture.h"
#endif
