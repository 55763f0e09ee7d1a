#pragma once
// What the platform layer's tests need on every system: a temporary folder, whole files, and
// UTF-8 names as the layer takes them.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace morvane::test {

// A path from a UTF-8 name, on every system (a plain std::string is the ANSI code page on
// Windows).
inline std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8Name(const std::filesystem::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

// A fresh folder under the system's temporary folder, removed with its contents at scope end.
class Scratch {
 public:
  Scratch() {
    std::random_device seed;
    std::mt19937_64 draw(seed());
    for (;;) {
      path_ = std::filesystem::temp_directory_path() /
              ("morvane-platform-" + std::to_string(draw() % 1000000000));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 name of an entry, as the platform layer takes it.
  std::string operator[](const std::string& name) const { return Utf8Name(path_ / Utf8Path(name)); }

 private:
  std::filesystem::path path_;
};

inline void Put(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Get(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The entries directly in `folder`, sorted, as UTF-8.
inline std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(Utf8Name(e.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

}  // namespace morvane::test
