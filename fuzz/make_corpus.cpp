// Writes the seed corpus: make_corpus OUTDIR [NAME=LEVELFOLDER ...]
// Each builder level, and each level folder named on the command line, becomes one input file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "container.h"
#include "corpus_levels.h"

namespace {

// A path that cannot be opened leaves the stream failed; the write then does nothing and the
// result is false.
bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane::fuzz;
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_corpus OUTDIR [NAME=LEVELFOLDER ...]\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  std::vector<NamedInput> inputs = CorpusLevels();
  for (int k = 2; k < argc; ++k) {
    std::string arg = argv[k];
    // Only the first '=' splits, so a folder may contain one but a name may not: "a=b=c" is name
    // "a", folder "b=c".
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "make_corpus: '%s' is not NAME=LEVELFOLDER\n", arg.c_str());
      return 2;
    }
    // The argument's position goes in as one byte: the first folder gets 2, and position 258 would
    // give 2 again.
    FuzzInput in = ReadLevelFolder(arg.substr(eq + 1), static_cast<uint8_t>(k));
    if (!in.files.level) {
      std::fprintf(stderr, "make_corpus: no level in '%s'\n", arg.c_str() + eq + 1);
      return 1;
    }
    inputs.push_back({arg.substr(0, eq), std::move(in)});
  }
  // Writing starts after all arguments are read, so a bad one leaves no seed file behind. Of two
  // inputs with the same name the later replaces the earlier, though both are counted below.
  for (const NamedInput& n : inputs) {
    if (!Write(dir / ("seed_" + n.name), JoinInput(n.input))) {
      std::fprintf(stderr, "make_corpus: cannot write '%s'\n", n.name.c_str());
      return 1;
    }
  }
  std::printf("%zu inputs written to %s\n", inputs.size(), dir.c_str());
  return 0;
}
