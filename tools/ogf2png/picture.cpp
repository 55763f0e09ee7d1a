#include "ogf2png/picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include "texture/lightmap_children.h"
#include "toolkit/model_frame.h"

namespace morvane {

namespace {

// The camera's axes in the engine's frame: right, up (both across the picture) and forward
// (into it). They are a rotation of the engine's axes, so cross products keep their meaning.
struct Frame {
  float right[3];
  float up[3];
  float forward[3];
};

Frame FrameOf(Camera camera) {
  if (camera == Camera::kTop) return {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const float r2 = 1 / std::sqrt(2.0f);
  const float r3 = 1 / std::sqrt(3.0f);
  const float r6 = 1 / std::sqrt(6.0f);
  return {{r2, 0, -r2}, {r6, 2 * r6, r6}, {r3, -r3, r3}};
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// From the camera's coordinates (across, up, depth) to pixels.
struct Projection {
  float centre_x = 0, centre_y = 0;  // the box's middle, in camera coordinates
  float scale = 1;                   // pixels per unit
  float half = 0;                    // the picture's middle, in pixels
};

Projection FrameBox(const Frame& f, const float lo[3], const float hi[3], int size) {
  float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x;
  float min_y = min_x, max_y = -min_x;
  for (int corner = 0; corner < 8; ++corner) {
    float p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                  corner & 4 ? hi[2] : lo[2]};
    float x = Dot(p, f.right);
    float y = Dot(p, f.up);
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  Projection p;
  p.centre_x = (min_x + max_x) / 2;
  p.centre_y = (min_y + max_y) / 2;
  p.half = float(size) / 2;
  float extent = std::max(max_x - min_x, max_y - min_y);
  // A model that is one point (or one line seen end on) still lands in the middle.
  p.scale = extent > 0 ? float(size) * (1 - 2 * kMargin) / extent : 1;
  return p;
}

// A vertex in camera coordinates, with its light where its normal gives one (else negative).
struct CameraVertex {
  float x, y, z;
  float light;
  float u, v;
};

float LightOf(const float n[3], const float light[3]) {
  float d = Dot(n, light);
  return kAmbient + kDiffuse * (d > 0 ? d : 0);
}

struct Scene {
  Frame frame;
  Projection projection;
  float light[3];         // unit, in the engine's frame
  float camera_light[3];  // the same in camera coordinates
};

Scene MakeScene(Camera camera, const float lo[3], const float hi[3], int size) {
  Scene s;
  s.frame = FrameOf(camera);
  s.projection = FrameBox(s.frame, lo, hi, size);
  float len = std::sqrt(Dot(kLightDirection, kLightDirection));
  for (int k = 0; k < 3; ++k) s.light[k] = kLightDirection[k] / len;
  s.camera_light[0] = Dot(s.light, s.frame.right);
  s.camera_light[1] = Dot(s.light, s.frame.up);
  s.camera_light[2] = Dot(s.light, s.frame.forward);
  return s;
}

CameraVertex ToCamera(const Scene& s, const OgfVertex& v) {
  CameraVertex c{Dot(v.pos, s.frame.right),
                 Dot(v.pos, s.frame.up),
                 Dot(v.pos, s.frame.forward),
                 -1,
                 v.uv[0],
                 v.uv[1]};
  float n[3] = {v.normal[0], v.normal[1], v.normal[2]};
  if (tool::SettleNormal(n) != tool::NormalRepair::kFromFaces) c.light = LightOf(n, s.light);
  return c;
}

// The light of the face: its normal points out of its front, where it winds clockwise.
float FaceLight(const Scene& s, const CameraVertex& a, const CameraVertex& b,
                const CameraVertex& c) {
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pc[3] = {c.x, c.y, c.z};
  double d[3];
  tool::FaceNormal(pa, pb, pc, d);
  double len = tool::Length(d);
  if (!(len > 0) || !std::isfinite(len)) return kAmbient;
  const float n[3] = {float(d[0] / len), float(d[1] / len), float(d[2] / len)};
  return LightOf(n, s.camera_light);
}

uint8_t Scaled(uint8_t channel, float light) {
  float v = float(channel) * light + 0.5f;
  return static_cast<uint8_t>(v >= 255 ? 255 : v);
}

Rgb Lit(Rgb base, float light) {
  return {Scaled(base.r, light), Scaled(base.g, light), Scaled(base.b, light)};
}

struct PixelPoint {
  float x, y, z;
  float u, v;
};

PixelPoint ToPixels(const Projection& p, const CameraVertex& v) {
  return {(v.x - p.centre_x) * p.scale + p.half, p.half - (v.y - p.centre_y) * p.scale, v.z, v.u,
          v.v};
}

float Edge(const PixelPoint& a, const PixelPoint& b, float x, float y) {
  return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Fills the pixels whose centres lie inside or on the triangle and nearer than what is there,
// each with colour_at(u, v, colour) at its texture coordinates; false leaves the pixel as it was.
// False, with nothing drawn, when testing its box's pixels would pass what is left of the budget.
template <typename ColourAt>
bool Fill(Picture& pic, PixelPoint a, PixelPoint b, PixelPoint c, uint64_t& tests_left,
          ColourAt colour_at) {
  float lo_x = std::min({a.x, b.x, c.x});
  float hi_x = std::max({a.x, b.x, c.x});
  float lo_y = std::min({a.y, b.y, c.y});
  float hi_y = std::max({a.y, b.y, c.y});
  float limit = float(pic.size - 1);
  // Clamped before converting, so that no float outside int's range is converted.
  int x0 = int(std::max(0.0f, std::ceil(lo_x - 0.5f)));
  int x1 = int(std::min(limit, std::floor(hi_x - 0.5f)));
  int y0 = int(std::max(0.0f, std::ceil(lo_y - 0.5f)));
  int y1 = int(std::min(limit, std::floor(hi_y - 0.5f)));
  if (x0 > x1 || y0 > y1) return true;
  float area = Edge(a, b, c.x, c.y);
  if (area == 0) return true;
  uint64_t tests = uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1);
  if (tests > tests_left) return false;
  tests_left -= tests;
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  for (int y = y0; y <= y1; ++y) {
    float py = float(y) + 0.5f;
    size_t row = size_t(y) * size_t(pic.size);
    for (int x = x0; x <= x1; ++x) {
      float px = float(x) + 0.5f;
      float w0 = Edge(b, c, px, py);
      float w1 = Edge(c, a, px, py);
      float w2 = Edge(a, b, px, py);
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      float z = (w0 * a.z + w1 * b.z + w2 * c.z) / area;
      size_t at = row + size_t(x);
      if (!(z < pic.depth[at])) continue;
      Rgb colour;
      // Linear in the picture is linear on the face: the camera is orthographic.
      if (!colour_at((w0 * a.u + w1 * b.u + w2 * c.u) / area,
                     (w0 * a.v + w1 * b.v + w2 * c.v) / area, colour)) {
        continue;
      }
      pic.depth[at] = z;
      pic.rgb[3 * at] = colour.r;
      pic.rgb[3 * at + 1] = colour.g;
      pic.rgb[3 * at + 2] = colour.b;
    }
  }
  return true;
}

// False when the budget ran out.
bool DrawChild(const Scene& s, const OgfChildView& child, const RgbaImage* image,
               std::vector<CameraVertex>& verts, Picture& pic, DrawStats& stats,
               uint64_t& tests_left) {
  size_t triangles = child.present_indices() / 3;
  if (triangles == 0 || child.present_vertices() == 0) return true;
  ++stats.children;
  verts.resize(std::min<size_t>(child.present_vertices(), tool::kIndexReach));
  Cursor vspan = child.vertices;
  OgfVertex batch[256];
  for (size_t done = 0; done < verts.size();) {
    size_t n = TakeVertices(vspan, batch, std::min<size_t>(256, verts.size() - done));
    for (size_t k = 0; k < n; ++k) verts[done + k] = ToCamera(s, batch[k]);
    done += n;
  }
  const Rgb base = TextureColour(child.texture);
  Cursor ispan = child.indices;
  uint16_t tri[3 * 256];
  for (size_t left = triangles; left > 0;) {
    size_t n = TakeIndices(ispan, tri, 3 * std::min<size_t>(256, left)) / 3;
    left -= n;
    for (size_t t = 0; t < n; ++t) {
      uint16_t i0 = tri[3 * t], i1 = tri[3 * t + 1], i2 = tri[3 * t + 2];
      if (i0 >= verts.size() || i1 >= verts.size() || i2 >= verts.size()) continue;
      const CameraVertex& a = verts[i0];
      const CameraVertex& b = verts[i1];
      const CameraVertex& c = verts[i2];
      PixelPoint pa = ToPixels(s.projection, a);
      PixelPoint pb = ToPixels(s.projection, b);
      PixelPoint pc = ToPixels(s.projection, c);
      float la = a.light, lb = b.light, lc = c.light;
      if (la < 0 || lb < 0 || lc < 0) {
        float face = FaceLight(s, a, b, c);
        la = la < 0 ? face : la;
        lb = lb < 0 ? face : lb;
        lc = lc < 0 ? face : lc;
      }
      const float light = (la + lb + lc) / 3;
      bool filled;
      if (!image) {
        const Rgb flat = Lit(base, light);
        filled = Fill(pic, pa, pb, pc, tests_left, [flat](float, float, Rgb& out) {
          out = flat;
          return true;
        });
      } else {
        filled = Fill(pic, pa, pb, pc, tests_left, [image, light](float u, float v, Rgb& out) {
          const uint8_t* t = NearestTexel(*image, u, v);
          // Cut out where glTF's MASK mode would: alpha below one half.
          if (t[3] < 128) return false;
          out = Lit({t[0], t[1], t[2]}, light);
          return true;
        });
      }
      if (!filled) return false;
      ++stats.triangles;
    }
  }
  return true;
}

}  // namespace

Rgb TextureColour(std::string_view texture) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char ch : texture) {
    hash ^= static_cast<uint8_t>(ch);
    hash *= 16777619u;
  }
  // A hue of its own at fixed saturation and brightness.
  float h = float(hash % 360) / 60;
  const float v = 230, s = 0.6f;
  float c = v * s;
  float x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
  float m = v - c;
  float rgb[3];
  switch (int(h)) {
    case 0:
      rgb[0] = c, rgb[1] = x, rgb[2] = 0;
      break;
    case 1:
      rgb[0] = x, rgb[1] = c, rgb[2] = 0;
      break;
    case 2:
      rgb[0] = 0, rgb[1] = c, rgb[2] = x;
      break;
    case 3:
      rgb[0] = 0, rgb[1] = x, rgb[2] = c;
      break;
    case 4:
      rgb[0] = x, rgb[1] = 0, rgb[2] = c;
      break;
    default:
      rgb[0] = c, rgb[1] = 0, rgb[2] = x;
      break;
  }
  auto channel = [m](float f) { return static_cast<uint8_t>(f + m + 0.5f); };
  return {channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
}

Rgb Shade(Rgb base, const float n[3]) {
  float len = std::sqrt(Dot(kLightDirection, kLightDirection));
  float light[3] = {kLightDirection[0] / len, kLightDirection[1] / len, kLightDirection[2] / len};
  return Lit(base, LightOf(n, light));
}

void DrawModel(const OgfView& view, Camera camera, int size, Picture& pic, DrawStats& stats,
               uint64_t pixel_tests) {
  DrawModel(view, camera, size, nullptr, pic, stats, pixel_tests);
}

void DrawModel(const OgfView& view, Camera camera, int size, const PictureTextures* textures,
               Picture& pic, DrawStats& stats, uint64_t pixel_tests) {
  pic.size = size;
  size_t pixels = size_t(size) * size_t(size);
  pic.rgb.resize(3 * pixels);
  for (size_t k = 0; k < pixels; ++k) {
    pic.rgb[3 * k] = kBackground.r;
    pic.rgb[3 * k + 1] = kBackground.g;
    pic.rgb[3 * k + 2] = kBackground.b;
  }
  pic.depth.assign(pixels, std::numeric_limits<float>::infinity());
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::numeric_limits<float>::infinity();
    hi[k] = -lo[k];
  }
  for (const OgfChildView& c : view.children) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c.pos_min[k]);
      hi[k] = std::max(hi[k], c.pos_max[k]);
    }
  }
  if (!(lo[0] <= hi[0])) return;  // no vertex at all
  Scene scene = MakeScene(camera, lo, hi, size);
  std::vector<CameraVertex> verts;
  uint64_t tests_left = pixel_tests ? pixel_tests : kPixelTestsPerPixel * pixels;
  // Past the budget the picture is finished as it stands.
  std::vector<bool> lightmap;
  auto draw = [&](size_t k, const RgbaImage* image) {
    if (stats.unfinished) return;
    if (DrawChild(scene, view.children[k], image, verts, pic, stats, tests_left)) return;
    stats.unfinished = true;
    for (size_t j = 0; j < view.children.size(); ++j) {
      if (lightmap.empty() || !lightmap[j])
        stats.all_triangles += view.children[j].present_indices() / 3;
    }
  };
  if (!textures) {
    for (size_t k = 0; k < view.children.size(); ++k) draw(k, nullptr);
    return;
  }
  // Faces in groups by image, so that each image is decoded once and dropped after its group.
  TextureSet& set = *textures->set;
  std::map<std::string_view, const TextureEntry*> entry_of;
  for (const TextureEntry& e : set.entries) entry_of[e.name] = &e;
  lightmap = FindLightmapChildren(view);
  std::vector<std::vector<size_t>> by_image(set.images.size());
  for (size_t k = 0; k < view.children.size(); ++k) {
    if (lightmap[k]) continue;  // a lightmap copy would cover its surface's texture
    auto found = entry_of.find(view.children[k].texture);
    if (found != entry_of.end() && found->second->state == TextureState::kFound) {
      by_image[found->second->image].push_back(k);
    } else {
      draw(k, nullptr);
    }
  }
  size_t batch = std::max(1u, textures->threads);
  for (size_t begin = 0; begin < set.images.size() && !stats.unfinished; begin += batch) {
    size_t end = std::min(set.images.size(), begin + batch);
    LoadImages(set, begin, end, TextureKeep::kPixels, textures->threads);
    for (size_t i = begin; i < end; ++i) {
      TextureImage& image = set.images[i];
      for (size_t k : by_image[i]) draw(k, image.ok ? &image.pixels : nullptr);
      std::vector<uint8_t>().swap(image.pixels.rgba);
    }
  }
}

}  // namespace morvane
