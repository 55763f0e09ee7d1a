/*
 * Turns the borrowed view of a model's bytes into an owning structure: names become strings, spans
 * become vectors, and the problem list is moved across last, so damaged input yields partial
 * children together with their problems.
 */
#include "ogf/ogf_reader.h"

#include <string>
#include <utility>

namespace morvane {

OgfFile ReadOgf(const uint8_t* data, size_t size) {
  OgfView view = ViewOgf(data, size);
  OgfFile f;
  f.has_header = view.has_header;
  f.has_description = view.has_description;
  f.has_children = view.has_children;
  f.header = view.header;
  f.description.source_name = std::string(view.description.source_name);
  for (int k = 0; k < 3; ++k) {
    f.description.creators[k].name = std::string(view.description.creator_names[k]);
    f.description.creators[k].time = view.description.creator_times[k];
  }
  f.children.reserve(view.children.size());
  for (const OgfChildView& c : view.children) {
    OgfChild child;
    child.chunk_id = c.chunk_id;
    child.offset = c.offset;
    child.header = c.header;
    child.texture = std::string(c.texture);
    child.shader = std::string(c.shader);
    child.vertex_format = c.vertex_format;
    child.vertex_count = c.vertex_count;
    child.index_count = c.index_count;
    child.complete = c.complete;
    // TakeVertices moves the cursor it is given and the child view is const, so a copy is read.
    // The vector is sized by the items present, not by the stored count, which damaged input can
    // set to billions.
    Cursor vertices = c.vertices;
    child.vertices.resize(c.present_vertices());
    TakeVertices(vertices, child.vertices.data(), child.vertices.size());
    Cursor indices = c.indices;
    child.indices.resize(c.present_indices());
    TakeIndices(indices, child.indices.data(), child.indices.size());
    f.children.push_back(std::move(child));
  }
  f.problems = std::move(view.problems);
  return f;
}

}  // namespace morvane
