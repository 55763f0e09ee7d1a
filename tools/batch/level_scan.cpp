/*
 * Walks a folder tree and records each folder that holds a level file, with the paths, sizes and
 * times of its inputs. FindLevels normalises the root and starts Visit, which lists one folder,
 * adds it if it qualifies and then recurses into its subfolders. Unreadable folders become entries
 * in problems and do not stop the walk. Sorting at the end makes the result independent of
 * directory listing order.
 */
#include "batch/level_scan.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "batch/paths.h"

namespace morvane::batch {

namespace fs = std::filesystem;

namespace {

uint64_t SizeIfFile(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return 0;
  uint64_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// Folds only ASCII A to Z, so the result does not depend on the locale.
bool SameIgnoringCase(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The file among `files` that morvane would read for `wanted`, or -1.
int Pick(const std::vector<std::string>& files, std::string_view wanted) {
  // An exact name wins at once. Otherwise the match must be unique: "LEVEL" beside "Level" gives
  // -1, and the folder then counts as no level.
  int match = -1, matches = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i] == wanted) return static_cast<int>(i);
    if (SameIgnoringCase(files[i], wanted)) {
      match = static_cast<int>(i);
      ++matches;
    }
  }
  return matches == 1 ? match : -1;
}

void Visit(const fs::path& dir, const fs::path& rel, const fs::path& skip, LevelScan& scan,
           std::vector<std::pair<fs::path, LevelFolder>>& found) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    scan.problems.push_back("cannot read folder '" + TextOf(dir) + "': " + ec.message());
    return;
  }
  std::vector<std::string> files;
  std::vector<fs::path> subfolders;
  // If listing fails midway, the entries gathered so far are still used and the problem is noted
  // after the loop.
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& e = *it;
    fs::path name = e.path().filename();
    std::error_code sec;
    // symlink_status does not follow links, so a linked folder is not taken for a directory and
    // cannot lead the recursion into a cycle. The status call below does follow them, which lets a
    // link to a file count.
    fs::file_status own = e.symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(own)) {
      subfolders.push_back(name);
    } else if (fs::is_regular_file(e.status(sec)) && !sec) {
      files.push_back(TextOf(name));
    }
  }
  if (ec) {
    scan.problems.push_back("cannot read folder '" + TextOf(dir) + "': " + ec.message());
  }
  if (Pick(files, kLevelFiles[0]) >= 0) {
    LevelFolder lf;
    // Root "/x/maps" itself gives "maps", while its subfolder "a/b" gives "a/b".
    lf.name = rel.empty() ? TextOf(dir.filename()) : GenericTextOf(rel);
    if (lf.name.empty() || lf.name == "." || lf.name == "..") lf.name = "level";
    lf.dir = dir;
    for (const char* wanted : kLevelFiles) {
      int k = Pick(files, wanted);
      if (k < 0) continue;
      lf.inputs.push_back(dir / PathOf(files[static_cast<size_t>(k)]));
      InputStamp stamp{files[static_cast<size_t>(k)], SizeIfFile(lf.inputs.back()), 0};
      std::error_code tec;
      auto when = fs::last_write_time(lf.inputs.back(), tec);
      if (!tec) {
        // file_clock's epoch is up to the implementation, hence the conversion to system time.
        // When the time cannot be read, modified stays 0.
        auto since_1970 = std::chrono::file_clock::to_sys(when).time_since_epoch();
        stamp.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count();
      }
      lf.input_bytes += stamp.bytes;
      lf.stamps.push_back(std::move(stamp));
    }
    found.emplace_back(rel, std::move(lf));
  }
  for (const fs::path& sub : subfolders) {
    fs::path child = dir / sub;
    if (!skip.empty()) {
      std::error_code eq;
      // Compares the folders themselves, not their spelling. On an error, as when skip does not
      // exist yet, it returns false and the child is visited.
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
  // Visit names a level in the root after dir.filename(), which a trailing slash would leave
  // empty. "/" has no last part to restore and stays as it is.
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
