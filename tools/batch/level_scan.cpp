#include "batch/level_scan.h"

#include <algorithm>
#include <system_error>

namespace morvane::batch {

namespace fs = std::filesystem;

namespace {

uint64_t SizeIfFile(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return 0;
  uint64_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

void Visit(const fs::path& dir, const fs::path& rel, const fs::path& skip, LevelScan& scan,
           std::vector<std::pair<fs::path, LevelFolder>>& found) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    scan.problems.push_back("cannot read folder '" + dir.string() + "': " + ec.message());
    return;
  }
  bool has_level = false;
  std::vector<fs::path> subfolders;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& e = *it;
    fs::path name = e.path().filename();
    std::error_code sec;
    fs::file_status own = e.symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(own)) {
      subfolders.push_back(name);
    } else if (name == "level" && fs::is_regular_file(e.status(sec)) && !sec) {
      has_level = true;
    }
  }
  if (ec) {
    scan.problems.push_back("cannot read folder '" + dir.string() + "': " + ec.message());
  }
  if (has_level) {
    LevelFolder lf;
    lf.name = rel.empty() ? dir.filename().string() : rel.generic_string();
    if (lf.name.empty() || lf.name == "." || lf.name == "..") lf.name = "level";
    lf.dir = dir;
    lf.input_bytes = SizeIfFile(dir / "level") + SizeIfFile(dir / "level.geom") +
                     SizeIfFile(dir / "level.cform");
    found.emplace_back(rel, std::move(lf));
  }
  for (const fs::path& sub : subfolders) {
    fs::path child = dir / sub;
    if (!skip.empty()) {
      std::error_code eq;
      if (fs::equivalent(child, skip, eq)) continue;
    }
    Visit(child, rel / sub, skip, scan, found);
  }
}

}  // namespace

LevelScan FindLevels(const fs::path& root, const fs::path& skip) {
  LevelScan scan;
  std::vector<std::pair<fs::path, LevelFolder>> found;
  fs::path dir = fs::absolute(root).lexically_normal();
  if (dir.has_filename() == false && dir.has_parent_path() && dir != dir.root_path()) {
    dir = dir.parent_path();  // "levels/" normalised to "levels/": drop the empty last part
  }
  Visit(dir, fs::path(), skip, scan, found);
  // path's order compares part by part: "a", "a/b", "a-c" rather than "a", "a-c", "a/b".
  std::sort(found.begin(), found.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [rel, lf] : found) scan.levels.push_back(std::move(lf));
  return scan;
}

}  // namespace morvane::batch
