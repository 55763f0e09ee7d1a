#pragma once
// A read model file as a glTF 2.0 model: one primitive per child, one material per
// (texture, shader) pair, in glTF's frame.
#include <tiny_gltf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ogf/ogf_reader.h"

namespace morvane {

struct GltfExport {
  tinygltf::Model model;
  size_t primitives = 0;
  size_t vertices = 0;
  size_t indices = 0;
  size_t renormalised_normals = 0;  // finite and nearly unit: only their length was fixed
  size_t recomputed_normals = 0;    // taken from the faces around the vertex
  std::vector<std::string> notes;   // children left out, incomplete triangles dropped
};

// Normals whose length is further than this from 1 are not taken as they are.
inline constexpr double kUnitTolerance = 1e-4;
// Normals within this of unit length keep their direction and are rescaled; others are rebuilt.
inline constexpr double kRescaleTolerance = 0.1;

// False, with the reason in error, when damage in the file would make the result wrong: any
// problem the reader found except non-finite normals, which are rebuilt.
bool BuildGltf(const OgfFile& f, const std::string& name, GltfExport& out, std::string& error);

// The binary (.glb) form of the model.
bool EncodeGlb(const tinygltf::Model& model, std::vector<uint8_t>& bytes);

}  // namespace morvane
