/*
 * Makes byte strings fit for JSON, terminals, HTML and links, and measures how wide they show.
 * Apart from UrlPath, which works byte by byte, the functions walk the text with
 * Utf8SequenceLength, taking 0 as an invalid byte and stepping over it alone, so the valid text
 * after it survives.
 */
#include "batch/text.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "platform/utf8.h"

namespace morvane::batch {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Takes an unsigned byte because a plain char may be signed, and bytes from 0x80 up would then be
// negative and pass as below 0x20.
bool IsControl(uint8_t b) {
  return b < 0x20 || b == 0x7F;
}

void AppendHex(std::string& out, uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", b);
  out += buf;
}

}  // namespace

std::string ValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SequenceLength(s, i);
    if (n == 0) {
      // One mark per invalid byte, so two stray bytes in a row give two marks.
      out += kReplacement;
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Newlines and tabs count as controls too, so the result stays on one line: a line feed becomes
// the four characters \x0a.
std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SequenceLength(s, i);
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (n == 0 || (n == 1 && IsControl(b))) {
      AppendHex(out, b);
      ++i;
    } else if (n == 2 && b == 0xC2 && static_cast<uint8_t>(s[i + 1]) < 0xA0) {
      AppendHex(out, b);  // C1 controls: some terminals act on them
      AppendHex(out, static_cast<uint8_t>(s[i + 1]));
      i += 2;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string HtmlEscape(std::string_view s) {
  // Going through Printable first shows controls and invalid bytes as visible hex. Both kinds of
  // quote are escaped below, so the result also fits inside a quoted attribute.
  std::string valid = Printable(s);
  std::string out;
  out.reserve(valid.size() + valid.size() / 8);
  for (char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The code point of the valid sequence of n bytes at s[i].
uint32_t CodePoint(std::string_view s, size_t i, size_t n) {
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i + k])); };
  if (n == 1) return b(0);
  // The mask drops the length bits of the first byte, and each further byte adds six bits. For E2
  // 82 AC, n is 3 and the mask 0x0F: 2, then 0x82, then 0x20AC.
  uint32_t cp = b(0) & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(k) & 0x3F);
  return cp;
}

// Both ends are inclusive.
struct Range {
  uint32_t first, last;
};

// Marks drawn on the character before them, and the invisible joiners and marks.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}};
// East Asian wide and full-width characters, and the emoji a terminal draws two columns wide.
constexpr Range kDoubleWidth[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                  {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                  {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                  {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                  {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};

bool In(const Range* ranges, size_t count, uint32_t cp) {
  for (size_t k = 0; k < count; ++k) {
    if (cp >= ranges[k].first && cp <= ranges[k].last) return true;
  }
  return false;
}

}  // namespace

size_t DisplayWidth(std::string_view s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SequenceLength(s, i);
    if (n == 0) {
      ++width;  // shown as one replacement character
      ++i;
      continue;
    }
    uint32_t cp = CodePoint(s, i, n);
    i += n;
    // Zero width is tested first: "e" followed by U+0301 adds 1 and then 0, while U+4E00 adds 2.
    if (In(kZeroWidth, std::size(kZeroWidth), cp)) continue;
    width += In(kDoubleWidth, std::size(kDoubleWidth), cp) ? 2 : 1;
  }
  return width;
}

// Keeps slashes as separators and encodes other bytes singly, so a space becomes %20 and C3 A9
// becomes %C3%A9. A percent sign is encoded as well, so a path must pass through just once.
std::string UrlPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    uint8_t b = static_cast<uint8_t>(c);
    bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace morvane::batch
