// The bundled sample in every mode from 0 to 15, against the trace, status and model file kept in
// tests/app/expected/demo (made by make-expected.sh there): any change to what the program
// prints or writes for a sound level shows up here, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

const fs::path kExpected = fs::path(MORVANE_SOURCE_DIR) / "tests/app/expected/demo";

std::string Text(const fs::path& p) {
  std::vector<uint8_t> bytes = ReadFile(p);
  return std::string(bytes.begin(), bytes.end());
}

TEST(SampleModes, EveryModeGivesTheExpectedTraceStatusAndModel) {
  for (int mode = 0; mode < 16; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    TempFolder dir;
    for (const char* name : {"level", "level.geom", "level.cform"}) {
      fs::copy_file(fs::path(MORVANE_SOURCE_DIR) / "samples/demo" / name, dir / name);
    }
    RunResult r = RunProgram(dir, {std::to_string(mode), "out.ogf"});
    const std::string m = std::to_string(mode);
    EXPECT_EQ(r.out, Text(kExpected / (m + ".trace")));
    EXPECT_EQ(std::to_string(r.status) + "\n", Text(kExpected / (m + ".status")));
    EXPECT_EQ(r.err, "");
    bool converts = mode < 8;
    std::vector<std::string> files = {"level", "level.cform", "level.geom"};
    if (converts) files.push_back("out.ogf");
    EXPECT_EQ(ListFiles(dir), files);
    if (converts && FileExists(dir / "out.ogf")) {
      EXPECT_EQ(ReadFile(dir / "out.ogf"), ReadFile(kExpected / (m + ".ogf")));
    }
  }
}

}  // namespace
}  // namespace morvane::test
