#pragma once
// What ogfinfo says about a model file: the listing (root, description, children, totals,
// textures), and with the check every problem found, as text or as one JSON document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ogf/ogf_view.h"
#include "toolkit/tool_main.h"

namespace morvane::ogfinfo {

struct ListingOptions {
  bool check = false;
  bool json = false;
  unsigned threads = 1;
};

// Lists the model `name`, whose bytes are data, on m.out; returns the exit status: clean, worth
// reading when it has problems, not done when it is no model file at all.
int ListModel(const tool::Messages& m, const std::string& name, const uint8_t* data, size_t size,
              const ListingOptions& options);

// The JSON document for a view that has its header, written to `out` as it is made.
void PrintListingJson(std::FILE* out, const std::string& name, size_t size, const OgfView& view,
                      bool check, unsigned threads = 1);

}  // namespace morvane::ogfinfo
