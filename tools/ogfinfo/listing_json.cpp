// The listing as JSON, for scripts: the same facts as the text, names as strings (bytes that are
// not UTF-8 replaced by U+FFFD), every number as a number, non-finite ones as null.
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

#include "ogfinfo/listing.h"

namespace morvane::ogfinfo {
namespace {

using Json = nlohmann::ordered_json;

Json Vec(const float* v, int n) {
  Json a = Json::array();
  for (int k = 0; k < n; ++k) a.push_back(v[k]);
  return a;
}

Json Box(const float* lo, const float* hi) {
  return Json{{"min", Vec(lo, 3)}, {"max", Vec(hi, 3)}};
}

Json Root(const OgfVisualHeader& h) {
  return Json{{"format", h.format_version},
              {"type", h.visual_type},
              {"shader", h.shader_id},
              {"bbox", Box(h.bbox_min, h.bbox_max)},
              {"sphere", {{"centre", Vec(h.sphere_centre, 3)}, {"radius", h.sphere_radius}}}};
}

Json Description(const OgfView& f) {
  if (!f.has_description) return nullptr;
  Json creators = Json::array();
  for (int k = 0; k < 3; ++k) {
    creators.push_back({{"name", std::string(f.description.creator_names[k])},
                        {"time", f.description.creator_times[k]}});
  }
  return Json{{"source", std::string(f.description.source_name)}, {"creators", creators}};
}

Json Child(const OgfChildView& c) {
  return Json{{"chunk", c.chunk_id},
              {"type", c.header.visual_type},
              {"texture", std::string(c.texture)},
              {"shader", std::string(c.shader)},
              {"vertices", c.vertex_count},
              {"indices", c.index_count},
              {"bbox", Box(c.header.bbox_min, c.header.bbox_max)},
              {"damaged", !c.complete}};
}

}  // namespace

std::string ListingJson(const std::string& name, size_t size, const OgfView& f, bool check) {
  Json doc;
  doc["file"] = name;
  doc["bytes"] = size;
  doc["root"] = Root(f.header);
  doc["description"] = Description(f);
  Json children = Json::array();
  uint64_t vertices = 0;
  uint64_t indices = 0;
  Json textures = Json::array();  // in the order first seen
  std::unordered_map<std::string_view, size_t> slot;
  for (const OgfChildView& c : f.children) {
    children.push_back(Child(c));
    vertices += c.vertex_count;
    indices += c.index_count;
    auto [at, added] = slot.try_emplace(c.texture, textures.size());
    if (added) textures.push_back({{"name", std::string(c.texture)}, {"children", 0}});
    textures[at->second]["children"] = textures[at->second]["children"].get<size_t>() + 1;
  }
  doc["children"] = std::move(children);
  doc["totals"] = {{"children", f.children.size()},
                   {"vertices", vertices},
                   {"indices", indices},
                   {"triangles", indices / 3}};
  doc["textures"] = std::move(textures);
  doc["problem_count"] = f.problems.size();
  if (check) {
    Json problems = Json::array();
    for (const OgfProblem& p : f.problems) {
      problems.push_back({{"offset", p.offset}, {"text", p.text}});
    }
    doc["problems"] = std::move(problems);
  }
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace morvane::ogfinfo
