#include "ogf2gltf/json_writer.h"

#include <charconv>
#include <cmath>

#include "platform/utf8.h"

namespace morvane {

namespace {

// Before a value: the comma that separates it from the one before, unless a key just did.
void Separate(JsonWriter& w) {
  if (w.after_key) {
    w.after_key = false;
    return;
  }
  if (!w.has_member.empty()) {
    if (w.has_member.back()) w.text += ',';
    w.has_member.back() = true;
  }
}

void Open(JsonWriter& w, char bracket) {
  Separate(w);
  w.text += bracket;
  w.has_member.push_back(false);
}

void Close(JsonWriter& w, char bracket) {
  w.has_member.pop_back();
  w.text += bracket;
}

void Quoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t at = 0; at < s.size();) {
    size_t plain = at;
    // Bytes below 0x80 other than controls, quotes and backslashes go out as they are; the rest
    // are looked at one by one (as unsigned bytes, whatever the signedness of char).
    while (plain < s.size() && static_cast<uint8_t>(s[plain]) >= 0x20 &&
           static_cast<uint8_t>(s[plain]) < 0x80 && s[plain] != '"' && s[plain] != '\\') {
      ++plain;
    }
    if (plain > at) {
      out.append(s.substr(at, plain - at));
      at = plain;
      continue;
    }
    char c = s[at];
    uint8_t b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
      ++at;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++at;
    } else if (size_t n = Utf8SequenceLength(s, at)) {
      out.append(s.substr(at, n));
      at += n;
    } else {
      out += "\xef\xbf\xbd";
      ++at;
    }
  }
  out += '"';
}

}  // namespace

void BeginObject(JsonWriter& w) {
  Open(w, '{');
}
void EndObject(JsonWriter& w) {
  Close(w, '}');
}
void BeginArray(JsonWriter& w) {
  Open(w, '[');
}
void EndArray(JsonWriter& w) {
  Close(w, ']');
}

void Key(JsonWriter& w, std::string_view name) {
  Separate(w);
  Quoted(w.text, name);
  w.text += ':';
  w.after_key = true;
}

void String(JsonWriter& w, std::string_view value) {
  Separate(w);
  Quoted(w.text, value);
}

void Number(JsonWriter& w, uint64_t value) {
  Separate(w);
  char buf[24];
  w.text.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void Number(JsonWriter& w, float value) {
  Separate(w);
  if (!std::isfinite(value)) {
    w.text += "null";  // JSON has no such numbers; the exporter never asks for them
    return;
  }
  char buf[32];
  // As a double: the shortest digits of the float's own value, which a reader of doubles gets
  // back exactly.
  w.text.append(buf, std::to_chars(buf, buf + sizeof buf, double{value}).ptr);
}

}  // namespace morvane
