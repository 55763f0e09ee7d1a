#pragma once
// Names in a folder without regard to letter case, for files that archives unpacked on another
// system left as `LEVEL` or `Level.Geom`. Names are UTF-8 on every system; only ASCII letters
// match their other case.
#include <string>

namespace morvane {

// `name` when `folder` holds an entry of that name, or no entry, or more than one, that is not
// a folder and equals `name` without regard to case; otherwise the name of that one entry.
std::string NameIgnoringCase(const std::string& folder, const std::string& name);

}  // namespace morvane
