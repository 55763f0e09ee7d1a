// The model fuzz target's corpus and reproducers, run through the same paths as the target in
// the ordinary build; and prefixes of each model, each in a buffer of exactly its length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model_paths.h"
#include "support/test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs() {
  std::vector<fs::path> files;
  for (const char* dir : {"corpus", "regressions"}) {
    fs::path folder = fs::path(MORVANE_MODEL_FUZZ_DIR) / dir;
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
        files.push_back(entry.path());
      }
    }
  }
  return files;
}

std::string Check(const std::vector<uint8_t>& bytes, size_t len) {
  std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
  return CheckModelPaths(exact.data(), exact.size());
}

TEST(ModelFuzzCorpus, EveryInputPassesEveryPath) {
  std::vector<fs::path> files = Inputs();
  EXPECT_FALSE(files.empty());
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    std::vector<uint8_t> bytes = test::ReadFile(f);
    EXPECT_EQ("", Check(bytes, bytes.size()));
    // Prefixes at a stride that meets the small chunks' ends as well as the long ones'.
    for (size_t len = 0; len < bytes.size(); len += 1 + len / 7) EXPECT_EQ("", Check(bytes, len));
  }
}

}  // namespace
}  // namespace morvane
