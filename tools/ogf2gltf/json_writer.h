#pragma once
// A small writer of compact JSON text into a string, in the order the calls come: the glTF
// document of a large model has hundreds of thousands of values, which a tree would hold twice.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct JsonWriter {
  std::string text;
  std::vector<bool> has_member;  // per open object or array: something was written in it
  bool after_key = false;
};

void BeginObject(JsonWriter& w);
void EndObject(JsonWriter& w);
void BeginArray(JsonWriter& w);
void EndArray(JsonWriter& w);
// The name of the next member of the open object.
void Key(JsonWriter& w, std::string_view name);
// Bytes that are not UTF-8 become U+FFFD, so any name from a file gives valid JSON.
void String(JsonWriter& w, std::string_view value);
void Number(JsonWriter& w, uint64_t value);
// The float's exact value, in the fewest digits that read back as that value.
void Number(JsonWriter& w, float value);

}  // namespace morvane
