/*
 * Turns the command line into Options. DefineOptions registers the options with CLI11, most of
 * them through AddParsed, which gives the raw text to one of the small parsers and throws when it
 * is refused. The callbacks keep references or pointers into opt and run during the parse, so opt
 * has to live at least that long. The parsers look at one value at a time; whether the values
 * together can make a level is for MakePlan to say.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "vertex_layouts.h"

namespace morvane::mklevel {

namespace {

// The layouts listed from the table itself, wrapped to the width of the text above.
std::string LayoutList() {
  std::string out;
  for (const Layout& l : Layouts()) {
    std::string line = "  " + std::string(l.name);
    // Descriptions start in column 18, or one space after a name too long for that.
    line.resize(std::max<size_t>(line.size() + 1, 18), ' ');
    std::string desc = DescribeLayout(l);
    size_t start = 0;
    while (start < desc.size()) {
      size_t room = 92 - line.size(), end = desc.size();
      // Cuts just after the last comma that fits, so the comma ends the line. The text needs a
      // comma and space within each such width, as no other place is cut.
      if (end - start > room) end = desc.rfind(", ", start + room) + 1;
      line += desc.substr(start, end - start);
      out += line + "\n";
      line.assign(18, ' ');
      // Steps over the space after that comma, so that the next line begins with a word.
      start = end < desc.size() ? end + 1 : end;
    }
  }
  return out;
}

// Takes decimal digits only: from_chars accepts no sign or space for an unsigned type, and
// stopping short of the end refuses "12x". With suffixes, "20k" gives 20000, while a bare "k" has
// no digits and fails. On failure out is left as it was.
bool ParseU64(const std::string& s, uint64_t& out, bool suffixes) {
  if (s.empty()) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  uint64_t scale = 1;
  if (suffixes && (last[-1] == 'k' || last[-1] == 'K'))
    scale = 1000, --last;
  else if (suffixes && last[-1] == 'M')
    scale = 1000000, --last;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) return false;
  // Tests by division so that the product below cannot overflow: with M the largest number taken
  // is 18446744073709.
  if (v > std::numeric_limits<uint64_t>::max() / scale) return false;
  out = v * scale;
  return true;
}

bool ParseU32(const std::string& s, uint32_t& out) {
  uint64_t v;
  // 0xFFFFFFFF is refused although it fits, because it is kAuto and would read as an option not
  // given.
  if (!ParseU64(s, v, false) || v >= 0xFFFFFFFFu) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// "1.5" to 1500; at most three decimals, no exponent, no locale.
bool ParsePermille(const std::string& s, uint32_t& out) {
  size_t dot = s.find('.');
  // Without a dot the whole string is the integer part. "2." and ".5" are both taken, as 2000 and
  // 500; a second dot lands in frac, where ParseU64 refuses it.
  std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (frac.size() > 3 || (whole.empty() && frac.empty())) return false;
  uint64_t w = 0, f = 0;
  if (!whole.empty() && !ParseU64(whole, w, false)) return false;
  if (!frac.empty() && !ParseU64(frac, f, false)) return false;
  // Pads the fraction to three digits: the 5 of "1.5" becomes 500, and the 25 of "1.25" becomes
  // 250.
  for (size_t i = frac.size(); i < 3; ++i) f *= 10;
  // Keeps the result within 32 bits, at most 1000999; it is not the range of the option itself.
  if (w > 1000) return false;
  out = static_cast<uint32_t>(w * 1000 + f);
  return true;
}

// A value that its option does not take.
[[noreturn]] void BadValue(const std::string& option, const std::string& value) {
  throw CLI::ValidationError(option, "bad value '" + value + "'");
}

// An option whose value `parse` reads into its field, or refuses.
template <typename Parse>
CLI::Option* AddParsed(CLI::App& app, const char* names, const char* help, Parse parse) {
  // The part after the last comma names the option in errors. With no comma, rfind gives npos and
  // adding 1 wraps to 0, which keeps the whole string.
  std::string option = std::string(names).substr(std::string(names).rfind(',') + 1);
  return app.add_option_function<std::string>(
      names,
      [option, parse](const std::string& value) {
        if (!parse(value)) BadValue(option, value);
      },
      help);
}

// The options that are plain counts or shares: a whole number each.
void AddCounts(CLI::App& app, Options& opt) {
  struct Field {
    const char* name;
    const char* type;
    uint32_t* field;
    const char* help;
  };
  const Field fields[] = {
      {"--shaders", "N", &opt.shaders, "shader ids, 1 to 999 (8)"},
      {"--vblocks", "N", &opt.vblocks, "vertex buffers (about one per 1.5M vertices)"},
      {"--iblocks", "N", &opt.iblocks, "index buffers (about one per 1.5M vertices)"},
      {"--trees", "PCT", &opt.tree_percent, "share of visuals that are trees, types 7 and 11 (5)"},
      {"--tree-instances", "N", &opt.tree_instances,
       "tree visuals placed from one piece of geometry (1)"},
      {"--type2", "PCT", &opt.type2_percent,
       "share of the other visuals of type 2 (10); every second one carries its own index window"},
      {"--split", "PCT", &opt.split_percent,
       "share given as VCONTAINER+ICONTAINER, not GCONTAINER (50)"},
      {"--hierarchy", "N", &opt.hierarchy,
       "hierarchy visuals, which the converter drops (objects/20)"},
      {"--lights", "N", &opt.lights, "light records (4)"},
      {"--crowns", "N", &opt.crowns, "crown records (8)"},
      {"--lmap", "PCT", &opt.lmap_percent, "share of shader ids with a lightmap name (50)"},
      {"--prop-fake", "N", &opt.prop_fake,
       "shader ids whose texture contains prop_fake (shaders/20, and at least 1 when there are 2 "
       "or more)"},
      {"--untextured", "PCT", &opt.untextured_percent, "share of visuals with shader id 0 (0)"},
  };
  for (const Field& f : fields) {
    // The pointer is copied into the callback, since the fields table is gone by the time the
    // parser runs it.
    uint32_t* field = f.field;
    AddParsed(app, f.name, f.help, [field](const std::string& v) {
      return ParseU32(v, *field);
    })->type_name("N");
  }
}

// The size of the level: its seed, its visuals, its vertices, its version.
void AddSize(CLI::App& app, Options& opt) {
  AddParsed(app, "--seed", "random seed (1)", [&opt](const std::string& v) {
    return ParseU64(v, opt.seed, false);
  })->type_name("N");
  AddParsed(app, "--objects", "geometry visuals, 0 to 30000 (100)", [&opt](const std::string& v) {
    uint64_t n = 0;
    // Compared in 64 bits before the cast, so a huge number cannot wrap into the allowed range.
    // Suffixes count here too: 5k is 5000.
    if (!ParseU64(v, n, true) || n > kMaxLevelObjects) return false;
    opt.objects = static_cast<uint32_t>(n);
    return true;
  })->type_name("N");
  AddParsed(app, "--vertices", "vertices in all buffers; k and M suffixes allowed (20000)",
            [&opt](const std::string& v) { return ParseU64(v, opt.vertices, true); })
      ->type_name("N");
  AddParsed(app, "--level-version",
            "level version (14): 10-12 keep the buffers in level with chunk types 9 and 10 "
            "swapped; above 12 they go to level.geom",
            [&opt](const std::string& v) {
              uint64_t n = 0;
              // The bound is the largest int32_t, so the cast keeps the value.
              if (!ParseU64(v, n, false) || n > 0x7FFFFFFF) return false;
              opt.version = static_cast<int32_t>(n);
              return true;
            })
      ->type_name("N");
  AddParsed(app, "--faces-per-vertex", "triangles per vertex, 1.0 to 2.0 (1.5)",
            [&opt](const std::string& v) { return ParsePermille(v, opt.faces_permille); })
      ->type_name("X");
}

bool ParseDecl(const std::string& value, Options& opt) {
  if (value == "compressed") {
    opt.decl = DeclKind::kCompressed;
  } else if (value == "plain") {
    opt.decl = DeclKind::kPlain;
  } else if (value == "mix") {
    opt.decl = DeclKind::kMix;
  } else if (value == "all") {
    opt.decl = DeclKind::kAll;
  } else if (value.rfind("layout:", 0) == 0) {
    opt.decl = DeclKind::kLayout;
    // The 7 skips "layout:". An index outside the table means a refusal, which AddParsed turns
    // into an error.
    opt.layout = FindLayout(std::string_view(value).substr(7));
    return opt.layout < kLayoutCount;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string LayoutHelp() {
  return "The same options and seed always give the same bytes.\n"
         "Vertex layouts (--decl layout:NAME), elements in the order they are packed:\n" +
         LayoutList();
}

void DefineOptions(CLI::App& app, Options& opt) {
  app.add_option("-o,--out", opt.out_dir, "output folder, created if missing")
      ->required()
      ->type_name("DIR")
      ->check([](const std::string& v) { return v.empty() ? "an empty folder name" : ""; });
  AddSize(app, opt);
  AddParsed(app, "--decl",
            "vertex declarations (compressed): compressed, plain, mix (one block in four plain, "
            "the others compressed), all (the blocks cycle through every layout) or layout:NAME",
            [&opt](const std::string& v) { return ParseDecl(v, opt); })
      ->type_name("KIND");
  AddCounts(app, opt);
  app.add_flag("-q,--quiet", opt.quiet, "no summary line");
}

ParseResult ParseOptions(const std::vector<std::string>& args, Options& opt, std::string& error) {
  // Starts from the defaults, so nothing from an earlier call survives in an option that args
  // leaves out. After kError, opt may hold some of the new values.
  opt = Options{};
  CLI::App app("mklevel", "mklevel");
  DefineOptions(app, opt);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return ParseResult::kHelp;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return ParseResult::kError;
  }
  return ParseResult::kRun;
}

}  // namespace morvane::mklevel
