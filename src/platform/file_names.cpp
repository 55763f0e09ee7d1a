/*
 * Finds the entry a name most likely means in a folder whose letter case may differ. An exact
 * match wins; otherwise the folder is scanned and a lone match that is not a folder is taken.
 */
#include "platform/file_names.h"

#include <filesystem>
#include <system_error>

namespace morvane {

namespace {

namespace fs = std::filesystem;

// Built from UTF-8 and given back as UTF-8, whatever the system's own encoding of names.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z and pass through unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string NameIgnoringCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  fs::path dir = PathOf(folder);
  if (fs::exists(dir / PathOf(name), ec) || ec) return name;
  std::string found;
  int matches = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = Utf8Of(it->path().filename());
    if (!EqualIgnoringCase(entry, name)) continue;
    // A separate code, so that one entry's failed check does not end the scan through `ec`.
    std::error_code dir_ec;
    if (it->is_directory(dir_ec)) continue;
    found = entry;
    ++matches;
  }
  // With both `LEVEL` and `Level` present, `level` matches twice and comes back as given.
  return matches == 1 ? found : name;
}

}  // namespace morvane
