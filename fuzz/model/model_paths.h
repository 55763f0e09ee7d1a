#pragma once
// The model tools' paths over one model file, as the fuzz target and the corpus test run them:
// the view, ogfinfo's listing with the check (as text and as JSON), the glTF export into memory,
// and the picture at a small size from both cameras, encoded as PNG.
#include <cstddef>
#include <cstdint>
#include <string>

// What went wrong that no input may cause (an export that succeeded without a complete GLB
// file, a picture that could not be encoded), or empty. Sanitizers catch the rest.
std::string CheckModelPaths(const uint8_t* data, size_t size);
