#pragma once
// Where a model's texture name leads in a few texture folders: `wood\trim_001` is
// `wood/trim_001.dds` in the first folder that has it, each part of the name matched without
// regard to letter case (archives made on Windows mix it). Only entries a folder lists are
// matched, so a name cannot climb out of its folder with "..".
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

class TextureLookup {
 public:
  explicit TextureLookup(std::vector<std::string> folders) : folders_(std::move(folders)) {}

  // The file for the name (UTF-8), or false when no folder has it.
  bool Find(std::string_view name, std::string& path);

 private:
  // A folder's entries by their names folded to lower case; each name once, the exact one
  // first where two differ only in case.
  const std::map<std::string, std::vector<std::string>>& Entries(const std::string& folder);

  std::vector<std::string> folders_;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> listed_;
};

// The name as the relative file it stands for: separators as '/', ".dds" added.
std::string TextureFileName(std::string_view name);

}  // namespace morvane
