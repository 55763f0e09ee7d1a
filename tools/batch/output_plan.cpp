/*
 * Checks the names a batch would write and clears away what dead batches left. NameClash compares
 * names alone, without touching the disk, while OutputIsInput compares file identities and needs
 * the ids that InputIds collects first. Both answer with a sentence for the first problem they
 * meet, or an empty string. These checks and the test for leftovers share one list of suffixes, so
 * a step added to kSteps is covered by them all.
 */
#include "batch/output_plan.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "batch/batch_run.h"
#include "batch/paths.h"
#include "batch/steps.h"
#include "platform/dir_lock.h"
#include "platform/format.h"
#include "platform/process.h"

namespace morvane::batch {

namespace fs = std::filesystem;

namespace {

// Holds every step's suffix, asked for or not, so the checks come out the same whatever options a
// run has.
std::vector<std::string> Suffixes() {
  std::vector<std::string> s{kLogSuffix, kFailedLogSuffix};
  for (size_t k = 0; k < kStepCount; ++k) s.push_back(kSteps[k].suffix);
  return s;
}

std::string Quoted(const std::string& name) {
  return "'" + name + "'";
}

// The process id of a batch's temporary file or folder ("NAME.log.tmp-PID", the staging folder
// ".morvane-batch.tmp-PID"), or 0 when the name is none.
int64_t TemporaryOwner(const std::string& name) {
  // In "a.log.tmp-123" the mark is found at 5, is five characters long, and the digits start at
  // 10. A name that ends right after the mark has no id.
  size_t at = name.rfind(".tmp-");
  if (at == std::string::npos || at + 5 == name.size()) return 0;
  int64_t pid = 0;
  for (size_t i = at + 5; i < name.size(); ++i) {
    // The bound is tested before the multiplication, so a long run of digits returns 0 instead of
    // overflowing.
    if (name[i] < '0' || name[i] > '9' || pid > (int64_t{1} << 40)) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// "a.log.tmp-123": one of the names a level's files have, with a temporary end.
bool IsOurs(const std::string& name) {
  std::string file = name.substr(0, name.rfind(".tmp-"));
  for (const std::string& suffix : Suffixes()) {
    // The size test asks for a level name in front of the suffix; a bare suffix does not count.
    if (file.size() > suffix.size() && file.ends_with(suffix)) return true;
  }
  return false;
}

}  // namespace

std::string NameClash(const std::vector<LevelFolder>& levels,
                      const std::vector<ReservedFile>& reserved) {
  std::map<std::string, std::string> files;    // file -> who writes it
  std::map<std::string, std::string> folders;  // folder -> a level that needs it
  // Reserved names go in first, so a level that collides with one is reported against it.
  for (const ReservedFile& r : reserved) files.emplace(r.name, r.what);
  std::vector<std::string> suffixes = Suffixes();
  for (const LevelFolder& lf : levels) {
    std::string who = "level " + Quoted(lf.name);
    for (const std::string& suffix : suffixes) {
      auto [it, added] = files.emplace(lf.name + suffix, who);
      if (!added) {
        return it->second + " and " + who + " would both write " + Quoted(lf.name + suffix);
      }
    }
    // Each parent folder is taken, but not the last part: "maps/e1/l03" gives "maps" and
    // "maps/e1".
    for (size_t slash = lf.name.find('/'); slash != std::string::npos;
         slash = lf.name.find('/', slash + 1)) {
      folders.emplace(lf.name.substr(0, slash), who);
    }
  }
  // Runs only once every level's files are known, since a folder of an early level may collide
  // with a file of a later one. A level "a" writes "a.log", for instance, which a level "a.log/b"
  // needs as a folder.
  for (const auto& [folder, who] : folders) {
    auto it = files.find(folder);
    if (it != files.end()) {
      return it->second + " writes the file " + Quoted(folder) + ", which " + who +
             " needs as a folder";
    }
  }
  return "";
}

std::vector<FileId> InputIds(const std::vector<LevelFolder>& levels) {
  std::vector<FileId> ids;
  for (const LevelFolder& lf : levels) {
    for (const fs::path& input : lf.inputs) {
      FileId id;
      // An input that yields no id is left out and so cannot match an output later.
      if (FileIdOf(TextOf(input), id)) ids.push_back(id);
    }
  }
  return ids;
}

std::string OutputIsInput(const std::vector<LevelFolder>& levels, const fs::path& out_dir,
                          const std::vector<FileId>& inputs, const std::vector<fs::path>& own) {
  auto is_input = [&](const fs::path& out) {
    FileId id;
    return FileIdOf(TextOf(out), id) && std::find(inputs.begin(), inputs.end(), id) != inputs.end();
  };
  const char* why = " is one of the levels' files under another name; the batch would replace it";
  for (const fs::path& out : own) {
    // An empty path in own is skipped.
    if (!out.empty() && is_input(out)) return Format("'%s'%s", TextOf(out).c_str(), why);
  }
  std::vector<std::string> suffixes = Suffixes();
  for (const LevelFolder& lf : levels) {
    for (const std::string& suffix : suffixes) {
      fs::path out = OutputOf(out_dir, lf.name, suffix.c_str());
      if (is_input(out)) return "the output '" + TextOf(out) + "' of level '" + lf.name + "'" + why;
    }
  }
  return "";
}

size_t RemoveLeftovers(const fs::path& out_dir) {
  size_t removed = 0;
  int64_t own = OwnProcessId();
  std::error_code ec;
  auto opts = fs::directory_options::skip_permission_denied;
  std::vector<fs::path> gone;
  for (fs::recursive_directory_iterator it(out_dir, opts, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code sec;
    // The link itself is looked at, not its target, so a symbolic link is neither removed nor
    // followed from here.
    fs::file_status st = it->symlink_status(sec);
    bool folder = fs::is_directory(st);
    if (!folder && !fs::is_regular_file(st)) continue;
    std::string name = TextOf(it->path().filename());
    int64_t pid = TemporaryOwner(name);
    // Only the batch's own: its staging folders and its outputs' temporary names, never a file
    // or a folder of someone else's that happens to end like one.
    if (folder ? !name.starts_with(kStagingPrefix) : !IsOurs(name)) pid = 0;
    // A batch still running keeps its files, and so does this one.
    if (pid == 0 || pid == own || ProcessAlive(pid)) continue;
    gone.push_back(it->path());
    // The folder goes as a whole, so its contents need no visit of their own.
    if (folder) it.disable_recursion_pending();
  }
  // Removal waits until the walk is over, so that the iterator does not meet entries deleted under
  // it. What was collected before a walk error is still removed.
  for (const fs::path& p : gone) {
    std::error_code rec;
    removed += static_cast<size_t>(fs::remove_all(p, rec) > 0);
  }
  return removed;
}

}  // namespace morvane::batch
