#include "ogf2png/png_file.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace morvane {

bool EncodePng(const Picture& picture, std::vector<uint8_t>& png) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                          spng_ctx_free);
  if (!ctx) return false;
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(picture.size);
  ihdr.height = static_cast<uint32_t>(picture.size);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return false;
  if (spng_encode_image(ctx.get(), picture.rgb.data(), picture.rgb.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return false;
  }
  size_t len = 0;
  int error = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &len, &error);
  if (!buf || error != 0) {
    std::free(buf);
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buf);
  png.assign(bytes, bytes + len);
  std::free(buf);
  return true;
}

}  // namespace morvane
