#pragma once
// Which children are lightmap copies. The converter writes a surface's lightmap child right
// after it: the same visual header, shader, vertex and index counts and the same indices, with
// the lightmap's name where the texture's is. Nothing else in the file marks them.
#include <vector>

#include "ogf/ogf_view.h"

namespace morvane {

std::vector<bool> FindLightmapChildren(const OgfView& view);

}  // namespace morvane
