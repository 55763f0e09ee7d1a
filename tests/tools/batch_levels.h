#pragma once
// Small levels for the morvane-batch tests, and running the batch end to end.
#include <filesystem>
#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "support/test_support.h"

namespace morvane::batchtest {

namespace fs = std::filesystem;

// `quads` squares of one shader, one object each, facing up: 4 vertices and 2 triangles a square,
// one child in optimized conversion. Converts without a warning.
inline levelkit::LevelBuilder CleanLevel(int quads = 1) {
  using namespace levelkit;
  std::vector<Object> objects;
  VBlock vb(PlainDecl());
  std::vector<uint16_t> indices;
  for (int q = 0; q < quads; ++q) {
    float x = static_cast<float>(2 * q);
    uint32_t v0 = static_cast<uint32_t>(4 * q);
    uint32_t i0 = static_cast<uint32_t>(6 * q);
    objects.push_back(Object(static_cast<uint32_t>(q))
                          .GContainer(0, v0, 4, 0, i0, 6)
                          .Head(0, 1, {x, 0, 0, x + 1, 0, 1}, {x + 0.5f, 0, 0.5f}, 1));
    vb.Plain({x, 0, 0}, {0, 1, 0}, {0, 0})
        .Plain({x, 0, 1}, {0, 1, 0}, {0, 1})
        .Plain({x + 1, 0, 1}, {0, 1, 0}, {1, 1})
        .Plain({x + 1, 0, 0}, {0, 1, 0}, {1, 0});
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(k));
  }
  return LevelBuilder()
      .Version(14)
      .Shaders({"def_shaders\\wall/brick\\wall_01"})
      .Visuals(objects)
      .GeomVertexBuffers({vb})
      .GeomIndexBuffers({IBlock(indices)})
      .Cform({-1, -1, -1, static_cast<float>(2 * quads), 1, 2}, 0, 0);
}

// Converts, with one warning in its trace: a shader table entry without '/'.
inline levelkit::LevelBuilder WarningLevel() {
  using namespace levelkit;
  return LevelBuilder()
      .Version(14)
      .Shaders({"def_shaders\\wall/brick\\wall_01", "no_slash_here"})
      .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1, {0, 0, 0, 1, 0, 1})})
      .GeomVertexBuffers({VBlock(PlainDecl())
                              .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
                              .Plain({0, 0, 1}, {0, 1, 0}, {0, 1})
                              .Plain({1, 0, 1}, {0, 1, 0}, {1, 1})})
      .GeomIndexBuffers({IBlock({0, 1, 2})})
      .Cform({0, 0, 0, 1, 1, 1}, 0, 0);
}

// Version 14 but no level.geom: morvane stops with "ERR: cannot open 'level.GEOM'." and status 1.
inline levelkit::LevelBuilder NoGeomLevel() {
  return levelkit::LevelBuilder().Version(14).Shaders({"def/tex"}).Cform({0, 0, 0, 1, 1, 1});
}

// Small on disk, large in memory: thirty records each get their own copy of one block of half
// a million indices, 30 MB of copies from a 1 MB file.
inline levelkit::LevelBuilder MemoryHungryLevel() {
  using namespace levelkit;
  std::vector<uint16_t> indices(500000);
  for (size_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<uint16_t>(k % 3);
  std::vector<Object> objects;
  for (uint32_t n = 0; n < 30; ++n)
    objects.push_back(Object(n).GContainer(0, 0, 0, 0, 0, 500000).Head(0, 1));
  return LevelBuilder()
      .Version(14)
      .Shaders({"sh/tex"})
      .Visuals(objects)
      .GeomIndexBuffers({IBlock(indices)});
}

inline void WriteLevel(const fs::path& dir, const levelkit::LevelBuilder& level) {
  fs::create_directories(dir);
  level.WriteTo(dir);
}

inline std::string ReadText(const fs::path& p) {
  std::vector<uint8_t> b = test::ReadFile(p);
  return std::string(b.begin(), b.end());
}

// Every file below folder whose name holds ".tmp": what a batch must never leave behind.
inline std::vector<std::string> TemporaryFiles(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
    if (it->path().filename().string().find(".tmp") != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

}  // namespace morvane::batchtest

namespace morvane::batchtest {

#ifdef MORVANE_BATCH_EXE
inline test::RunResult RunBatch(const std::vector<std::string>& args,
                                const fs::path& cwd = fs::temp_directory_path(),
                                const std::string& exe = MORVANE_BATCH_EXE) {
  return test::RunExecutable(exe, cwd, args, 300);
}

// A folder holding a copy of morvane-batch and links to the programs it runs, so that a test
// can put a stand-in beside it for one of them.
class ToolFolder {
 public:
  ToolFolder() {
    fs::copy_file(MORVANE_BATCH_EXE, dir_ / "morvane-batch");
    fs::create_symlink(MORVANE_EXE, dir_ / "morvane");
#ifdef OGF2GLTF_EXE
    fs::create_symlink(OGF2GLTF_EXE, dir_ / "ogf2gltf");
#endif
#ifdef OGF2PNG_EXE
    fs::create_symlink(OGF2PNG_EXE, dir_ / "ogf2png");
#endif
  }
  std::string Batch() const {
    return (dir_ / "morvane-batch").string();
  }
  // Replaces the program `name` with a shell script.
  void StandIn(const std::string& name, const std::string& script) const {
    fs::remove(dir_ / name);
    std::string text = "#!/bin/sh\n" + script;
    test::WriteFile(dir_ / name, std::vector<uint8_t>(text.begin(), text.end()));
    fs::permissions(dir_ / name, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  }
  const fs::path& path() const {
    return dir_.path();
  }

 private:
  test::TempFolder dir_;
};
#endif

}  // namespace morvane::batchtest
