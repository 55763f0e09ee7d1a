#pragma once
// Running the inspection and export tools on files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace morvane::tooltest {

using test::RunExecutable;
using test::RunResult;

// A sanitizer reports with the same status as a file with problems, so look at what it says.
inline bool Crashed(const RunResult& r) {
  return r.status < 0 || r.signal != 0 || r.timed_out ||
         r.err.find("Sanitizer") != std::string::npos ||
         r.err.find("runtime error") != std::string::npos;
}

#ifdef OGFINFO_EXE
inline RunResult RunOgfinfo(const std::filesystem::path& folder,
                            const std::vector<std::string>& args) {
  return RunExecutable(OGFINFO_EXE, folder, args);
}
#endif

#ifdef OGF2GLTF_EXE
inline RunResult RunOgf2gltf(const std::filesystem::path& folder,
                             const std::vector<std::string>& args) {
  return RunExecutable(OGF2GLTF_EXE, folder, args);
}
#endif

#ifdef MORVANE_VALIDATE_SCRIPT
// Runs the Khronos validator and gltfpack over the files; skips the test where no Node exists.
inline void ExpectValidGltf(const std::filesystem::path& folder,
                            const std::vector<std::string>& files) {
  if (std::string(MORVANE_BASH).empty() || !MORVANE_HAVE_NODE) {
    GTEST_SKIP() << "node is not installed: the glTF validator cannot run";
  }
  std::vector<std::string> args{MORVANE_VALIDATE_SCRIPT};
  args.insert(args.end(), files.begin(), files.end());
  RunResult r = RunExecutable(MORVANE_BASH, folder, args, 600);
  EXPECT_EQ(0, r.status) << r;
  for (const std::string& f : files) {
    EXPECT_NE(std::string::npos, r.out.find(f + ": 0 errors")) << r;
    EXPECT_NE(std::string::npos, r.out.find(f + ": gltfpack read and rewrote it")) << r;
  }
}
#endif

}  // namespace morvane::tooltest
