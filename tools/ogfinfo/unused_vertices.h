#pragma once
// Vertices that no whole triangle of their child names: what ogf2gltf leaves out.
#include <cstdint>

#include "ogf/ogf_view.h"

namespace morvane {

uint64_t UnusedVertices(const OgfView& view, unsigned threads);

}  // namespace morvane
