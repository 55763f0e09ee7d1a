/*
 * Reads a DDS image in stages that each may refuse the file with a reason. ReadDds takes the
 * header, has ChooseLayout turn its fields into one of the known layouts, checks the size and
 * works out how many bytes the pixels take. Only then does it allocate the image and pass it to
 * DecodeBlocks or DecodeRgb. One cursor runs through all stages, so the header reader must leave
 * it exactly at the first pixel byte.
 */
#include "texture/dds_reader.h"

#include "platform/cursor.h"
#include "platform/format.h"
#include "texture/block_decoder.h"
#include "texture/dds_format.h"

namespace morvane {

namespace {

struct DdsHeader {
  uint32_t flags = 0, height = 0, width = 0, pitch = 0, depth = 0;
  uint32_t pf_flags = 0, fourcc = 0, bits = 0, masks[4] = {};
  uint32_t caps2 = 0;
};

// Fields are read without testing each one; a single test of the cursor after the last field
// catches a file that ends anywhere among them. Until that test has passed, the values in h mean
// nothing.
bool ReadHeader(Cursor& cur, DdsHeader& h, std::string& reason) {
  if (cur.u32() != kDdsMagic || cur.exhausted()) {
    reason = "not a DDS file";
    return false;
  }
  uint32_t size = cur.u32();
  h.flags = cur.u32();
  h.height = cur.u32();
  h.width = cur.u32();
  h.pitch = cur.u32();
  h.depth = cur.u32();
  // These 48 bytes bring the cursor to the pixel format, at byte 76 of the file. The reads and
  // skips of this function must add up to 128 bytes, or the pixels would be read from the wrong
  // place.
  cur.skip(4 + 11 * 4);  // mip count, reserved
  uint32_t pf_size = cur.u32();
  h.pf_flags = cur.u32();
  h.fourcc = cur.u32();
  h.bits = cur.u32();
  for (uint32_t& m : h.masks) m = cur.u32();
  cur.skip(4);  // caps
  h.caps2 = cur.u32();
  cur.skip(3 * 4);  // caps3, caps4, reserved
  if (cur.exhausted()) {
    reason = "truncated header";
    return false;
  }
  if (size != kDdsHeaderSize || pf_size != kDdsPixelFormatSize) {
    reason = Format("header of %u bytes with a pixel format of %u, not %u and %u", size, pf_size,
                    kDdsHeaderSize, kDdsPixelFormatSize);
    return false;
  }
  return true;
}

// Takes the lowest byte first, so the code for DXT1 reads "DXT1". Bytes that are not printable
// ASCII become '?', which keeps control characters from the file out of the message.
std::string FourCcText(uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) {
    char c = static_cast<char>(v >> (8 * k));
    s += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return s;
}

bool ChooseLayout(const DdsHeader& h, DdsLayout& layout, std::string& reason) {
  // Cube maps and volumes are refused before the pixel format is looked at, since their pixels may
  // well be in a format that is otherwise read.
  if (h.caps2 & kDdsCaps2Cubemap) {
    reason = "cube map";
    return false;
  }
  // The depth field counts only when its flag is set, and a depth of 1 is still a flat picture.
  if ((h.caps2 & kDdsCaps2Volume) || ((h.flags & kDdsdDepth) && h.depth > 1)) {
    reason = "volume texture";
    return false;
  }
  if (h.pf_flags & kDdpfFourCc) {
    switch (h.fourcc) {
      case kFourCcDxt1:
        layout = DdsLayout::kDxt1;
        return true;
      case kFourCcDxt3:
        layout = DdsLayout::kDxt3;
        return true;
      case kFourCcDxt5:
        layout = DdsLayout::kDxt5;
        return true;
      case kFourCcDx10:
        reason = "DX10 extended header";
        return false;
      default:
        break;
    }
    reason = Format("compressed format '%s'", FourCcText(h.fourcc).c_str());
    return false;
  }
  if (h.pf_flags & kDdpfRgb) {
    // Without the alpha flag the stored alpha mask is ignored, so a 32-bit file with a leftover
    // mask still matches X8R8G8B8.
    uint32_t alpha = (h.pf_flags & kDdpfAlphaPixels) ? h.masks[3] : 0;
    for (const DdsRgbLayout& l : kDdsRgbLayouts) {
      if (h.bits == l.bits && h.masks[0] == l.r && h.masks[1] == l.g && h.masks[2] == l.b &&
          alpha == l.a) {
        layout = l.layout;
        return true;
      }
    }
  }
  // Also reached when neither format flag is set. The masks are shown as stored, including an
  // alpha mask that the comparison ignored.
  reason = Format("uncompressed %u-bit layout with masks %08x %08x %08x %08x", h.bits, h.masks[0],
                  h.masks[1], h.masks[2], h.masks[3]);
  return false;
}

void DecodeBlocks(Cursor& cur, DdsLayout layout, RgbaImage& image) {
  // Partial blocks are stored whole, so the division rounds up: a width of 5 takes 2 blocks and a
  // width of 1 takes one.
  uint32_t bw = (image.width + 3) / 4;
  uint32_t bh = (image.height + 3) / 4;
  uint8_t block[kDxt35BlockBytes];
  uint8_t px[4 * kBlockPixels];
  uint32_t block_bytes = layout == DdsLayout::kDxt1 ? kDxt1BlockBytes : kDxt35BlockBytes;
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      cur.bytes(block, block_bytes);
      if (layout == DdsLayout::kDxt1) {
        DecodeDxt1Block(block, px);
      } else if (layout == DdsLayout::kDxt3) {
        DecodeDxt3Block(block, px);
      } else {
        DecodeDxt5Block(block, px);
      }
      // A block past the right or bottom edge is only partly the picture's.
      for (uint32_t y = 0; y < 4 && 4 * by + y < image.height; ++y) {
        for (uint32_t x = 0; x < 4 && 4 * bx + x < image.width; ++x) {
          // The block's pixel (x, y) goes to column 4 * bx + x of row 4 * by + y. In an image 5
          // wide, the second block passes the test above with x = 0 alone and fills column 4.
          size_t at = 4 * ((size_t{4 * by + y}) * image.width + 4 * bx + x);
          for (int k = 0; k < 4; ++k) image.rgba[at + k] = px[4 * (4 * y + x) + k];
        }
      }
    }
  }
}

void DecodeRgb(Cursor& cur, DdsLayout layout, uint64_t pitch, RgbaImage& image) {
  uint32_t bytes = layout == DdsLayout::kR8G8B8 ? 3 : 4;
  for (uint32_t y = 0; y < image.height; ++y) {
    // Rows start a pitch apart, but the last one is taken without its padding, as a file may end
    // right after the final pixel. ReadDds counts the needed bytes in the same way.
    Cursor row = cur.sub(y + 1 < image.height ? pitch : uint64_t{bytes} * image.width);
    uint8_t* out = &image.rgba[4 * size_t{y} * image.width];
    for (uint32_t x = 0; x < image.width; ++x) {
      // Stored blue, green, red (and alpha) in that order: the masks read little-endian.
      out[4 * x + 2] = row.u8();
      out[4 * x + 1] = row.u8();
      out[4 * x + 0] = row.u8();
      // The fourth byte is read even where it holds no alpha; left unread, it would be taken as
      // the next pixel's blue.
      uint8_t a = bytes == 4 ? row.u8() : 255;
      out[4 * x + 3] = layout == DdsLayout::kA8R8G8B8 ? a : 255;
    }
  }
}

}  // namespace

bool RgbaImage::HasAlpha() const {
  // Alpha is the last of a pixel's four bytes, hence the start at 3. An image without pixels has
  // no alpha.
  for (size_t k = 3; k < rgba.size(); k += 4) {
    if (rgba[k] != 255) return true;
  }
  return false;
}

bool ReadDds(const uint8_t* data, size_t size, RgbaImage& image, std::string& reason) {
  // Cleared first, so that after a failure the caller holds an empty image and not an earlier
  // picture.
  image = RgbaImage();
  Cursor cur(data, size);
  DdsHeader h;
  DdsLayout layout = DdsLayout::kDxt1;
  if (!ReadHeader(cur, h, reason) || !ChooseLayout(h, layout, reason)) return false;
  // Comes before the arithmetic below: a height of 0 would wrap in h.height - 1, and the upper
  // limit keeps the byte counts well within 64 bits.
  if (h.width == 0 || h.height == 0 || h.width > kDdsMaxSide || h.height > kDdsMaxSide) {
    reason =
        Format("size %u x %u (each side from 1 to %u is read)", h.width, h.height, kDdsMaxSide);
    return false;
  }
  uint64_t needed = 0;
  uint64_t pitch = 0;
  bool blocks =
      layout == DdsLayout::kDxt1 || layout == DdsLayout::kDxt3 || layout == DdsLayout::kDxt5;
  if (blocks) {
    uint64_t block_bytes = layout == DdsLayout::kDxt1 ? kDxt1BlockBytes : kDxt35BlockBytes;
    needed = uint64_t{(h.width + 3) / 4} * ((h.height + 3) / 4) * block_bytes;
  } else {
    uint64_t row = uint64_t{layout == DdsLayout::kR8G8B8 ? 3u : 4u} * h.width;
    // A pitch the header states is kept where it leaves room for a row (some writers pad rows).
    pitch = (h.flags & kDdsdPitch) && h.pitch >= row ? h.pitch : row;
    // The last row counts without padding: 3 pixels of 3 bytes, 2 rows and a pitch of 12 need 12 +
    // 9 = 21 bytes.
    needed = pitch * (h.height - 1) + row;
  }
  // More bytes than needed are accepted, since smaller mip levels may follow the first.
  if (needed > cur.left()) {
    reason = Format("truncated: %llu bytes of pixels where %llu are needed",
                    static_cast<unsigned long long>(cur.left()),
                    static_cast<unsigned long long>(needed));
    return false;
  }
  image.width = h.width;
  image.height = h.height;
  image.rgba.assign(4 * size_t{h.width} * h.height, 0);
  if (blocks) {
    DecodeBlocks(cur, layout, image);
  } else {
    DecodeRgb(cur, layout, pitch, image);
  }
  return true;
}

}  // namespace morvane
