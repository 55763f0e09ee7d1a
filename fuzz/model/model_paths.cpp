// The model tools' paths over one model file, for the fuzz target and the corpus test.
#include "model_paths.h"

#include <cstdio>
#include <vector>

#include "ogf/ogf_view.h"
#include "ogf2gltf/gltf_export.h"
#include "ogf2png/picture.h"
#include "ogf2png/png_file.h"
#include "ogfinfo/listing.h"
#include "toolkit/tool_main.h"

namespace {

// Reads four bytes, lowest first; the caller makes sure that at + 4 is within the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

}  // namespace

std::string CheckModelPaths(const uint8_t* data, size_t size) {
  using namespace morvane;
  // Opened on the first call and kept for all later ones, so repeated runs in one process do not
  // open it again.
  static std::FILE* sink = std::fopen("/dev/null", "w");
  tool::Messages m;
  m.program = "fuzz";
  m.out = sink;
  m.err = sink;

  ogfinfo::ListingOptions listing;
  listing.check = true;
  ogfinfo::ListModel(m, "in.ogf", data, size, listing);
  listing.json = true;
  ogfinfo::ListModel(m, "in.ogf", data, size, listing);

  OgfView view = ViewOgf(data, size);
  std::vector<uint8_t> glb;
  int status = ExportModel(m, "in.ogf", view, 1, "out.glb", FileId{}, &glb);
  // Any other status is accepted, since a damaged model may be refused; only a clean export has to
  // prove its output.
  if (status == tool::kClean) {
    // The size test comes first because it keeps both reads in range. A GLB file starts with the
    // bytes "glTF" and holds its total length at offset 8.
    if (glb.size() < 20 || U32(glb, 0) != 0x46546c67 || U32(glb, 8) != glb.size()) {
      return "an export that succeeded wrote no complete GLB file";
    }
  }

  size_t blocking = 0;
  // A model without a header or with a blocking problem is not drawn, and that is no failure.
  if (view.has_header && !FirstBlockingProblem(view, blocking)) {
    for (Camera camera : {Camera::kTop, Camera::kIso}) {
      Picture picture;
      DrawStats stats;
      DrawModel(view, camera, 24, picture, stats);
      std::vector<uint8_t> png;
      if (!EncodePng(picture, png)) return "a picture could not be encoded";
    }
  }
  return "";
}
