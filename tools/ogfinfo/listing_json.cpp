// The listing as JSON, for scripts: the same facts as the text, names as strings (bytes that are
// not UTF-8 replaced by U+FFFD, control characters escaped by JSON's rules), every number as a
// number, non-finite ones as null. It is written child by child, so that its memory stays small
// whatever the model's size.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ogfinfo/listing.h"
#include "ogfinfo/unused_vertices.h"
#include "platform/utf8.h"

namespace morvane::ogfinfo {
namespace {

// Writes s as a quoted JSON string, one UTF-8 sequence at a time. A length of 0 marks a byte that
// starts no valid sequence; it is replaced and just that byte is stepped over, so the text after
// it is kept.
void String(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t at = 0; at < s.size();) {
    size_t n = Utf8SequenceLength(s, at);
    uint8_t b = static_cast<uint8_t>(s[at]);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++at;
      continue;
    }
    if (n == 1 && (b < 0x20 || b == '"' || b == '\\')) {
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 15];
      }
    } else {
      out.append(s.substr(at, n));
    }
    at += n;
  }
  out += '"';
}

// Callers with other integer types convert to uint64_t first: a uint32_t converts equally well to
// uint64_t and to float, so the call would be ambiguous without it.
void Number(std::string& out, uint64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The shortest text that reads back as the same float.
void Number(std::string& out, float v) {
  // JSON has no way to write infinity or NaN, and the bare words would make the document
  // unreadable to a parser.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // Without a precision, to_chars picks the shortest text, so 0.1f gives "0.1" and not the digits
  // of its double value. A float's shortest text fits well within 32 characters.
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Vec(std::string& out, const float* v) {
  out += '[';
  for (int k = 0; k < 3; ++k) {
    if (k) out += ", ";
    Number(out, v[k]);
  }
  out += ']';
}

void Box(std::string& out, const float* lo, const float* hi) {
  out += "{\"min\": ";
  Vec(out, lo);
  out += ", \"max\": ";
  Vec(out, hi);
  out += '}';
}

// The key is copied without escaping, so it must hold no quotes, backslashes or control
// characters; the callers pass plain literals.
void Key(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\": ";
}

// Writes the whole member with its trailing comma and newline, so another member has to follow;
// PrintListingJson goes on with the description.
void Root(std::string& out, const OgfVisualHeader& h) {
  out += "  \"root\": {";
  Key(out, "format");
  Number(out, uint64_t{h.format_version});
  out += ", ";
  Key(out, "type");
  Number(out, uint64_t{h.visual_type});
  out += ", ";
  Key(out, "shader");
  Number(out, uint64_t{h.shader_id});
  out += ", ";
  Key(out, "bbox");
  Box(out, h.bbox_min, h.bbox_max);
  out += ", \"sphere\": {\"centre\": ";
  Vec(out, h.sphere_centre);
  out += ", \"radius\": ";
  Number(out, h.sphere_radius);
  out += "}},\n";
}

void Description(std::string& out, const OgfView& f) {
  out += "  \"description\": ";
  // The key is written even when there is no description, so a script can look it up without first
  // asking whether it exists.
  if (!f.has_description) {
    out += "null,\n";
    return;
  }
  out += "{\"source\": ";
  String(out, f.description.source_name);
  out += ", \"creators\": [";
  for (int k = 0; k < 3; ++k) {
    out += k ? ", {\"name\": " : "{\"name\": ";
    String(out, f.description.creator_names[k]);
    out += ", \"time\": ";
    Number(out, uint64_t{f.description.creator_times[k]});
    out += '}';
  }
  out += "]},\n";
}

// Writes one object without a separator after it, since it cannot know whether another child
// follows; the caller puts the commas in.
void Child(std::string& out, const OgfChildView& c) {
  out += "    {\"chunk\": ";
  Number(out, uint64_t{c.chunk_id});
  out += ", \"type\": ";
  Number(out, uint64_t{c.header.visual_type});
  out += ", \"texture\": ";
  String(out, c.texture);
  out += ", \"shader\": ";
  String(out, c.shader);
  out += ", \"vertices\": ";
  Number(out, uint64_t{c.vertex_count});
  out += ", \"indices\": ";
  Number(out, uint64_t{c.index_count});
  out += ", \"bbox\": ";
  Box(out, c.header.bbox_min, c.header.bbox_max);
  out += c.complete ? ", \"damaged\": false}" : ", \"damaged\": true}";
}

// Empties the text after writing it, so the same string goes on collecting and no part is written
// twice.
void Flush(std::FILE* out, std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
  text.clear();
}

}  // namespace

// Appends the document's parts in their final order to one string, which is flushed whenever it
// has grown past a limit. Nothing written can be taken back, so totals and textures, known only
// after the loop over the children, come after them.
void PrintListingJson(std::FILE* file, const std::string& name, size_t size, const OgfView& f,
                      bool check, unsigned threads) {
  std::string out = "{\n  \"file\": ";
  String(out, name);
  out += ",\n  \"bytes\": ";
  Number(out, uint64_t{size});
  out += ",\n";
  Root(out, f.header);
  Description(out, f);
  out += "  \"children\": [";
  uint64_t vertices = 0;
  uint64_t indices = 0;
  std::vector<std::pair<std::string_view, size_t>> textures;  // in the order first seen
  std::unordered_map<std::string_view, size_t> slot;
  for (size_t k = 0; k < f.children.size(); ++k) {
    const OgfChildView& c = f.children[k];
    // The comma goes before each child but the first, because JSON allows none after the last
    // element.
    out += k ? ",\n" : "\n";
    Child(out, c);
    // The limit is 65536 bytes, tested after a whole child, so the string exceeds it by no more
    // than one child's text.
    if (out.size() > 1 << 16) Flush(file, out);
    vertices += c.vertex_count;
    indices += c.index_count;
    // The offered slot is the index the new entry is about to take; for a name already seen,
    // try_emplace returns the earlier slot and the offer is dropped.
    auto [at, added] = slot.try_emplace(c.texture, textures.size());
    if (added) textures.emplace_back(c.texture, 0);
    ++textures[at->second].second;
  }
  // With no children the bracket closes on the same line, giving "[]".
  out += f.children.empty() ? "],\n" : "\n  ],\n";
  out += "  \"totals\": {\"children\": ";
  Number(out, uint64_t{f.children.size()});
  out += ", \"vertices\": ";
  Number(out, vertices);
  out += ", \"indices\": ";
  Number(out, indices);
  out += ", \"triangles\": ";
  Number(out, indices / 3);
  out += ", \"unused_vertices\": ";
  // This reads the indices of all children, unlike the sums above, which add up counts the view
  // already holds.
  Number(out, UnusedVertices(f, threads));
  out += "},\n  \"textures\": [";
  for (size_t k = 0; k < textures.size(); ++k) {
    out += k ? ",\n    {\"name\": " : "\n    {\"name\": ";
    String(out, textures[k].first);
    out += ", \"children\": ";
    Number(out, uint64_t{textures[k].second});
    out += '}';
    if (out.size() > 1 << 16) Flush(file, out);
  }
  out += textures.empty() ? "],\n" : "\n  ],\n";
  out += "  \"problem_count\": ";
  Number(out, uint64_t{f.problems.size()});
  // The count above is written in either case, the list on request. The comma belongs to this
  // branch, so the object ends properly without the list too.
  if (check) {
    out += ",\n  \"problems\": [";
    for (size_t k = 0; k < f.problems.size(); ++k) {
      out += k ? ",\n    {\"offset\": " : "\n    {\"offset\": ";
      Number(out, uint64_t{f.problems[k].offset});
      out += ", \"text\": ";
      String(out, f.problems[k].text);
      out += '}';
      if (out.size() > 1 << 16) Flush(file, out);
    }
    out += f.problems.empty() ? "]" : "\n  ]";
  }
  out += "\n}\n";
  // Writes what is left below the limit, which for a small model is the whole document.
  Flush(file, out);
}

}  // namespace morvane::ogfinfo
