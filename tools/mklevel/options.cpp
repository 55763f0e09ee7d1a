#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "vertex_layouts.h"

namespace morvane::mklevel {

namespace {

const char kUsageText[] =
    "usage: mklevel -o DIR [options]\n"
    "Writes a synthetic level (level, level.geom for versions above 12, level.cform) into DIR.\n"
    "The same options and seed always give the same bytes.\n"
    "  -o, --out DIR            output folder, created if missing\n"
    "  --seed N                 random seed (1)\n"
    "  --objects N              geometry visuals, 0 to 30000 (100)\n"
    "  --vertices N             vertices in all buffers; k and M suffixes allowed (20000)\n"
    "  --shaders N              shader ids, 1 to 999 (8)\n"
    "  --version N              level version (14): 10-12 keep the buffers in level with\n"
    "                           chunk types 9 and 10 swapped; above 12 they go to level.geom\n"
    "  --decl KIND              vertex declarations (compressed): compressed, plain, mix (one\n"
    "                           block in four plain, the others compressed), all (the blocks\n"
    "                           cycle through every layout below) or layout:NAME\n"
    "  --vblocks N, --iblocks N vertex and index buffers (about one per 1.5M vertices)\n"
    "  --trees PCT              share of visuals that are trees, types 7 and 11 (5)\n"
    "  --tree-instances N       tree visuals placed from one piece of geometry (1)\n"
    "  --type2 PCT              share of the other visuals of type 2 (10); every second one\n"
    "                           carries its own index window\n"
    "  --split PCT              share given as VCONTAINER+ICONTAINER, not GCONTAINER (50)\n"
    "  --hierarchy N            hierarchy visuals, which the converter drops (objects/20)\n"
    "  --lights N, --crowns N   light and crown records (4, 8)\n"
    "  --lmap PCT               share of shader ids with a lightmap name (50)\n"
    "  --prop-fake N            shader ids whose texture contains prop_fake (shaders/20, and\n"
    "                           at least 1 when there are 2 or more)\n"
    "  --untextured PCT         share of visuals with shader id 0 (0)\n"
    "  --faces-per-vertex X     triangles per vertex, 1.0 to 2.0 (1.5)\n"
    "  -q, --quiet              no summary line\n"
    "  -h, --help               this text\n"
    "Vertex layouts, elements in the order they are packed:\n";

// The layouts listed from the table itself, wrapped to the width of the text above.
std::string LayoutList() {
  std::string out;
  for (const Layout& l : Layouts()) {
    std::string line = "  " + std::string(l.name);
    line.resize(std::max<size_t>(line.size() + 1, 18), ' ');
    std::string desc = DescribeLayout(l);
    size_t start = 0;
    while (start < desc.size()) {
      size_t room = 92 - line.size(), end = desc.size();
      if (end - start > room) end = desc.rfind(", ", start + room) + 1;
      line += desc.substr(start, end - start);
      out += line + "\n";
      line.assign(18, ' ');
      start = end < desc.size() ? end + 1 : end;
    }
  }
  return out;
}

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
  if (v > std::numeric_limits<uint64_t>::max() / scale) return false;
  out = v * scale;
  return true;
}

bool ParseU32(const std::string& s, uint32_t& out) {
  uint64_t v;
  if (!ParseU64(s, v, false) || v >= 0xFFFFFFFFu) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// "1.5" to 1500; at most three decimals, no exponent, no locale.
bool ParsePermille(const std::string& s, uint32_t& out) {
  size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (frac.size() > 3 || (whole.empty() && frac.empty())) return false;
  uint64_t w = 0, f = 0;
  if (!whole.empty() && !ParseU64(whole, w, false)) return false;
  if (!frac.empty() && !ParseU64(frac, f, false)) return false;
  for (size_t i = frac.size(); i < 3; ++i) f *= 10;
  if (w > 1000) return false;
  out = static_cast<uint32_t>(w * 1000 + f);
  return true;
}

}  // namespace

std::string Usage() {
  return kUsageText + LayoutList();
}

ParseResult ParseOptions(const std::vector<std::string>& args, Options& opt, std::string& error) {
  opt = Options{};
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool has_value = false;
    if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    if (name == "-h" || name == "--help") return ParseResult::kHelp;
    if (name == "-q" || name == "--quiet") {
      opt.quiet = true;
      continue;
    }
    if (!has_value) {
      if (i + 1 >= args.size()) {
        error = "missing value after " + name;
        return ParseResult::kError;
      }
      value = args[++i];
    }
    bool ok = true;
    uint64_t v64 = 0;
    if (name == "-o" || name == "--out") {
      opt.out_dir = value;
      ok = !value.empty();
    } else if (name == "--seed") {
      ok = ParseU64(value, opt.seed, false);
    } else if (name == "--vertices") {
      ok = ParseU64(value, opt.vertices, true);
    } else if (name == "--objects") {
      ok = ParseU64(value, v64, true) && v64 <= kMaxLevelObjects;
      opt.objects = static_cast<uint32_t>(v64);
    } else if (name == "--version") {
      ok = ParseU64(value, v64, false) && v64 <= 0x7FFFFFFF;
      opt.version = static_cast<int32_t>(v64);
    } else if (name == "--decl") {
      if (value == "compressed")
        opt.decl = DeclKind::kCompressed;
      else if (value == "plain")
        opt.decl = DeclKind::kPlain;
      else if (value == "mix")
        opt.decl = DeclKind::kMix;
      else if (value == "all")
        opt.decl = DeclKind::kAll;
      else if (value.rfind("layout:", 0) == 0) {
        opt.decl = DeclKind::kLayout;
        opt.layout = FindLayout(std::string_view(value).substr(7));
        ok = opt.layout < kLayoutCount;
      } else
        ok = false;
    } else if (name == "--faces-per-vertex") {
      ok = ParsePermille(value, opt.faces_permille);
    } else {
      struct Field {
        const char* name;
        uint32_t* field;
      };
      const Field fields[] = {
          {"--shaders", &opt.shaders},
          {"--vblocks", &opt.vblocks},
          {"--iblocks", &opt.iblocks},
          {"--trees", &opt.tree_percent},
          {"--tree-instances", &opt.tree_instances},
          {"--type2", &opt.type2_percent},
          {"--split", &opt.split_percent},
          {"--hierarchy", &opt.hierarchy},
          {"--lights", &opt.lights},
          {"--crowns", &opt.crowns},
          {"--lmap", &opt.lmap_percent},
          {"--prop-fake", &opt.prop_fake},
          {"--untextured", &opt.untextured_percent},
      };
      const Field* found = nullptr;
      for (const Field& f : fields)
        if (name == f.name) found = &f;
      if (!found) {
        error = "unknown option " + name;
        return ParseResult::kError;
      }
      ok = ParseU32(value, *found->field);
    }
    if (!ok) {
      error = "bad value '" + value + "' for " + name;
      return ParseResult::kError;
    }
  }
  if (opt.out_dir.empty()) {
    error = "no output folder (-o DIR)";
    return ParseResult::kError;
  }
  return ParseResult::kRun;
}

}  // namespace morvane::mklevel
