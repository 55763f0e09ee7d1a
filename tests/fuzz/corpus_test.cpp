// Every committed fuzz input (the seed corpus, the inputs fuzzing found, the reproducers of fixed
// bugs) runs cleanly: status 0 or 2 as its trace says, 1 only without a needed file, no sanitizer
// report, and every model written is complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "container.h"
#include "corpus_levels.h"
#include "harness.h"

namespace morvane::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const char* folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(MORVANE_FUZZ_DIR) / folder)) {
    if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Seeds and reproducers run in every mode; the inputs a fuzzing run found (named by their hash)
// in dump mode and the conversion mode they select, as the fuzz target runs them.
void RunAll(const char* folder, size_t at_least) {
  std::vector<fs::path> files = Inputs(folder);
  ASSERT_GE(files.size(), at_least) << folder;
  for (const fs::path& p : files) {
    std::ifstream f(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    FuzzInput in = SplitInput(bytes.data(), bytes.size());
    bool found = p.filename().string().size() == 40;
    std::vector<int> modes(std::begin(kAllModes), std::end(kAllModes));
    if (found) modes = {kDumpMode, in.selector & 7};
    Output output = in.to_file ? Output::kFile : Output::kMemory;
    for (int mode : modes) {
      RunCheck rc = CheckRun(in.files, mode, output);
      EXPECT_EQ(rc.problem, "") << p.filename();
      EXPECT_LT(rc.seconds, 5.0) << p.filename() << " mode " << mode;
    }
  }
}

// The seeds are make_corpus's output: a change to the level builder's levels shows up here.
TEST(FuzzCorpus, SeedsMatchTheirGenerator) {
  for (const NamedInput& n : CorpusLevels()) {
    fs::path p = fs::path(MORVANE_FUZZ_DIR) / "corpus" / ("seed_" + n.name);
    std::ifstream f(p, std::ios::binary);
    ASSERT_TRUE(f) << p << " is missing: run make_corpus fuzz/corpus";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, JoinInput(n.input)) << p << " differs from make_corpus's output";
  }
}

TEST(FuzzCorpus, EverySeedRunsCleanlyInEveryMode) {
  RunAll("corpus", 30);
}

TEST(FuzzRegressions, EveryReproducerRunsCleanlyInEveryMode) {
  RunAll("regressions", 1);
}

}  // namespace
}  // namespace morvane::fuzz
