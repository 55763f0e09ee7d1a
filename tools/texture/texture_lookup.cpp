/*
 * Resolves a texture name against an ordered list of root folders by walking directory listings
 * rather than probing paths. A name is split into parts, and each part is matched, case-folded,
 * against the entries of the folder reached so far. Listings are cached in the lookup object, so a
 * folder is read from disk once and later changes to it go unseen.
 */
#include "texture/texture_lookup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace morvane {

namespace {

namespace fs = std::filesystem;

fs::path FromUtf8(const std::string& s) {
  return fs::path(std::u8string(s.begin(), s.end()));
}

std::string ToUtf8(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// ASCII letters only: the names in the models are ASCII, and folding other bytes could join
// two different UTF-8 names.
std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Both separators split, and the suffix goes on the last part only: `wood\trim_001` gives "wood"
// and "trim_001.dds". A doubled separator leaves an empty part, which Find rejects.
std::vector<std::string> Parts(std::string_view name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  parts.back() += ".dds";
  return parts;
}

}  // namespace

std::string TextureFileName(std::string_view name) {
  std::string out;
  std::vector<std::string> parts = Parts(name);
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
  return out;
}

const std::map<std::string, std::vector<std::string>>& TextureLookup::Entries(
    const std::string& folder) {
  auto found = listed_.find(folder);
  if (found != listed_.end()) return found->second;
  // The slot is made before listing, so a folder that cannot be opened is remembered as empty.
  // References into a std::map survive later insertions.
  std::map<std::string, std::vector<std::string>>& entries = listed_[folder];
  std::error_code ec;
  for (fs::directory_iterator it(FromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = ToUtf8(it->path().filename());
    entries[Folded(entry)].push_back(entry);
  }
  for (auto& [folded, names] : entries) std::sort(names.begin(), names.end());
  return entries;
}

bool TextureLookup::Find(std::string_view name, std::string& path) {
  std::vector<std::string> parts = Parts(name);
  for (const std::string& root : folders_) {
    std::string at = root;
    bool ok = true;
    for (size_t k = 0; k < parts.size() && ok; ++k) {
      const auto& entries = Entries(at);
      auto match = entries.find(Folded(parts[k]));
      if (parts[k].empty() || match == entries.end()) {
        ok = false;
        break;
      }
      const std::vector<std::string>& names = match->second;
      // An exact spelling wins; otherwise the first in byte order, so the choice does not depend
      // on listing order.
      const std::string& chosen =
          std::find(names.begin(), names.end(), parts[k]) != names.end() ? parts[k] : names[0];
      at = ToUtf8(FromUtf8(at) / FromUtf8(chosen));
    }
    std::error_code ec;
    if (ok && fs::is_regular_file(FromUtf8(at), ec)) {
      path = at;
      return true;
    }
  }
  return false;
}

}  // namespace morvane
