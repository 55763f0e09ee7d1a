/*
 * Turns a model's bytes into the text listing. ListModel is the entry: it parses the bytes once
 * with ViewOgf and passes the resulting view to the printers, which do not change it. Short lines
 * go straight out through fprintf, while child lines are first built in strings by the Append
 * helpers so that several threads can share the work. The problems recorded in the view decide
 * both the check section and the exit status. With the JSON option, the view goes to
 * PrintListingJson instead.
 */
#include "ogfinfo/listing.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ogfinfo/unused_vertices.h"
#include "platform/parallel_for.h"
#include "toolkit/model_input.h"

namespace morvane::ogfinfo {
namespace {

using tool::Printable;

const char* Plural(uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

// Numbers as "%u" and "%g" write them, appended to a line: a large model has many lines, which
// are made on several threads.
void AppendU(std::string& line, uint64_t v) {
  // A 64-bit number has at most 20 digits, so to_chars cannot run out of room and its error code
  // needs no test.
  char buf[24];
  line.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// General format with precision 6 is what "%g" means: 0.5 gives "0.5" and 1234567 gives
// "1.23457e+06". The longest such text is far below 32 characters.
void AppendG(std::string& line, float v) {
  char buf[32];
  line.append(buf,
              std::to_chars(buf, buf + sizeof buf, double{v}, std::chars_format::general, 6).ptr);
}

void AppendBox(std::string& line, const float* lo, const float* hi) {
  // One loop covers both corners: k from 0 to 2 reads lo, 3 to 5 reads hi, and k == 3 closes the
  // first bracket. Corners 0 0 0 and 1 2 3 give "(0 0 0) - (1 2 3)".
  for (int k = 0; k < 6; ++k) {
    line += k == 0 ? "(" : k == 3 ? ") - (" : " ";
    AppendG(line, k < 3 ? lo[k] : hi[k - 3]);
  }
  line += ')';
}

void AppendChild(std::string& line, const OgfChildView& c) {
  line += "  child ";
  AppendU(line, c.chunk_id);
  line += ": type ";
  AppendU(line, c.header.visual_type);
  line += ", texture '";
  line += Printable(c.texture);
  line += "', shader '";
  line += Printable(c.shader);
  line += "', v ";
  AppendU(line, c.vertex_count);
  line += ", i ";
  AppendU(line, c.index_count);
  line += ", bbox ";
  AppendBox(line, c.header.bbox_min, c.header.bbox_max);
  line += c.complete ? "\n" : " (damaged)\n";
}

void PrintChildren(FILE* out, const OgfView& f, unsigned threads) {
  constexpr size_t kPerBlock = 1024;
  // The count is rounded up, so 2500 children need (2500 + 1023) / 1024 = 3 blocks, and no
  // children need none.
  std::vector<std::string> blocks((f.children.size() + kPerBlock - 1) / kPerBlock);
  ParallelFor(f.children.size(), kPerBlock, threads, [&](size_t begin, size_t end) {
    // A range writes to the string picked by its first child, so no lock is needed. This depends
    // on ranges beginning at multiples of kPerBlock; two ranges in one block would write to the
    // same string.
    std::string& text = blocks[begin / kPerBlock];
    for (size_t k = begin; k < end; ++k) AppendChild(text, f.children[k]);
  });
  // Written after the parallel part has ended and in block order, so the listing is the same
  // whatever the number of threads.
  for (const std::string& text : blocks) std::fwrite(text.data(), 1, text.size(), out);
}

void PrintProblems(FILE* out, const OgfView& f) {
  for (const OgfProblem& p : f.problems) {
    std::fprintf(out, "!!! at byte %zu: %s\n", p.offset, Printable(p.text).c_str());
  }
}

void PrintListing(FILE* out, const OgfView& f, unsigned threads) {
  const OgfVisualHeader& h = f.header;
  std::fprintf(out, "root: format %u, type %u, shader %u\n", h.format_version, h.visual_type,
               h.shader_id);
  std::string box = "  bbox ";
  AppendBox(box, h.bbox_min, h.bbox_max);
  std::fprintf(out, "%s\n  sphere (%g %g %g) radius %g\n", box.c_str(), h.sphere_centre[0],
               h.sphere_centre[1], h.sphere_centre[2], h.sphere_radius);
  // Names are printed as they are stored, up to their NUL, control characters escaped.
  if (f.has_description) {
    const OgfDescriptionView& d = f.description;
    std::fprintf(out, "description: source '%s'\n", Printable(d.source_name).c_str());
    for (int k = 0; k < 3; ++k) {
      std::fprintf(out, "  creator '%s' time %u\n", Printable(d.creator_names[k]).c_str(),
                   d.creator_times[k]);
    }
  } else {
    std::fprintf(out, "description: none readable\n");
  }
  std::fprintf(out, "children: %zu\n", f.children.size());
  PrintChildren(out, f, threads);
  uint64_t vertices = 0;
  uint64_t indices = 0;
  std::vector<std::pair<std::string_view, size_t>> textures;  // in the order first seen
  std::unordered_map<std::string_view, size_t> texture_slot;
  for (const OgfChildView& c : f.children) {
    vertices += c.vertex_count;
    indices += c.index_count;
    // The next free slot is offered and kept only if the name is new; emplace_back then fills
    // exactly that slot. Textures a, b, a get slots 0, 1, 0 and end with counts 2 and 1. The map
    // alone would lose the order.
    auto [slot, added] = texture_slot.try_emplace(c.texture, textures.size());
    if (added) textures.emplace_back(c.texture, 0);
    ++textures[slot->second].second;
  }
  std::fprintf(
      out, "totals: %zu %s, %llu vertices, %llu indices, %llu triangles, %llu unused vertices\n",
      f.children.size(), Plural(f.children.size(), "child", "children"),
      static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(indices),
      static_cast<unsigned long long>(indices / 3),
      static_cast<unsigned long long>(UnusedVertices(f, threads)));
  std::fprintf(out, "textures: %zu\n", textures.size());
  for (const auto& [name, count] : textures) {
    std::fprintf(out, "  '%s': %zu %s\n", Printable(name).c_str(), count,
                 Plural(count, "child", "children"));
  }
}

// Without the check, a sound model adds no line here, and a faulty one gets a count and a hint
// instead of the details.
void PrintCheck(FILE* out, const OgfView& f, bool check) {
  if (check) {
    if (f.problems.empty()) {
      std::fprintf(out, "check: no problems\n");
    } else {
      std::fprintf(out, "check: %zu %s\n", f.problems.size(),
                   Plural(f.problems.size(), "problem", "problems"));
      PrintProblems(out, f);
    }
  } else if (!f.problems.empty()) {
    std::fprintf(out, "!!! %zu %s found; 'ogfinfo --check' lists them\n", f.problems.size(),
                 Plural(f.problems.size(), "problem", "problems"));
  }
}

}  // namespace

int ListModel(const tool::Messages& m, const std::string& name, const uint8_t* data, size_t size,
              const ListingOptions& o) {
  OgfView f = ViewOgf(data, size, o.threads);
  // Without a header there is nothing to list. The text form still shows the size and the
  // problems, while the JSON form writes nothing to m.out, so a script never receives half a
  // document.
  if (!f.has_header) {
    if (!o.json) {
      std::fprintf(m.out, "%s: %zu bytes\n", tool::Quoted(name).c_str(), size);
      PrintProblems(m.out, f);
    }
    tool::SayNotAModel(m, name, f);
    return tool::kNotDone;
  }
  if (o.json) {
    PrintListingJson(m.out, name, size, f, o.check, o.threads);
  } else {
    std::fprintf(m.out, "%s: %zu bytes\n", tool::Quoted(name).c_str(), size);
    PrintListing(m.out, f, o.threads);
    PrintCheck(m.out, f, o.check);
  }
  // The status follows the problems found while viewing, whether or not the check was asked for.
  return f.problems.empty() ? tool::kClean : tool::kWorthReading;
}

}  // namespace morvane::ogfinfo
