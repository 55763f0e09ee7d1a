#pragma once
// Paths to and from UTF-8 text. The batch's names are UTF-8 everywhere; a path made from a plain
// string would be read in the system's own narrow encoding instead, which on Windows is not
// UTF-8, so every conversion goes through these.
#include <filesystem>
#include <string>
#include <string_view>

namespace morvane::batch {

inline std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string TextOf(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// With '/' between the parts on every system.
inline std::string GenericTextOf(const std::filesystem::path& p) {
  std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace morvane::batch
