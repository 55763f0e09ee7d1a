// The pieces of the glTF export that a run of the tool does not reach easily: the JSON writer's
// escaping and numbers, and the plan's size limit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "ogf2gltf/gltf_export.h"
#include "ogf2gltf/json_writer.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

TEST(JsonWriter, NestsAndSeparatesAsJsonDoes) {
  JsonWriter w;
  BeginObject(w);
  Key(w, "a");
  BeginArray(w);
  Number(w, uint64_t{1});
  BeginObject(w);
  EndObject(w);
  BeginArray(w);
  EndArray(w);
  String(w, "x");
  EndArray(w);
  Key(w, "b");
  Number(w, 0.5f);
  EndObject(w);
  EXPECT_EQ(R"({"a":[1,{},[],"x"],"b":0.5})", w.text);
  // Each Begin has met its End by now, so no nesting state may be left over.
  EXPECT_TRUE(w.has_member.empty());
}

// Valid UTF-8 must come back unchanged, and each byte that cannot be part of a valid sequence must
// become one U+FFFD (EF BF BD). The cut sequence E2 82 therefore reads back as two of them, and F4
// 90 80 80 as four.
TEST(JsonWriter, EscapesEveryNameSoThatItReadsBackValid) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reads_back;
  };
  const Case cases[] = {
      {"plain", "wall\\brick_01", "wall\\brick_01"},
      {"quote", "say \"hi\"", "say \"hi\""},
      {"control characters", std::string("a\x01\n\t\x1f", 5), std::string("a\x01\n\t\x1f", 5)},
      {"UTF-8 kept", "b\xc3\xa4r \xe2\x82\xac \xf0\x9f\x99\x82",
       "b\xc3\xa4r \xe2\x82\xac \xf0\x9f\x99\x82"},
      {"a Latin-1 byte", "b\xe4r", "b\xef\xbf\xbdr"},
      {"a cut sequence at the end", "ab\xe2\x82", "ab\xef\xbf\xbd\xef\xbf\xbd"},
      {"an overlong form", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"a surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"a lone continuation", "\x80x", "\xef\xbf\xbdx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonWriter w;
    BeginObject(w);
    // The same bytes go in as key and as value, so both paths through the writer are held to the
    // same escaping.
    Key(w, c.bytes);
    String(w, c.bytes);
    EndObject(w);
    Json j = Json::parse(w.text);  // throws on invalid UTF-8 or bad escapes
    // ASSERT, because the lines below dereference j.begin(), which an empty object does not allow.
    ASSERT_EQ(1u, j.size());
    EXPECT_EQ(c.reads_back, j.begin().key());
    EXPECT_EQ(c.reads_back, j.begin().value().get<std::string>());
  }
}

TEST(JsonWriter, FloatsReadBackExactly) {
  // The fixed seed makes each run try the same values.
  std::mt19937 random(7);
  JsonWriter w;
  BeginArray(w);
  std::vector<float> written = {0.0f,
                                -0.0f,
                                1.0f,
                                0.1f,
                                -2080.00048828125f,
                                1e-38f,
                                1e-45f,
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::lowest()};
  // Random bit patterns reach all exponents, denormals included. Infinities and NaNs are left out,
  // as JSON has no number for them.
  while (written.size() < 2000) {
    float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
    if (std::isfinite(f)) written.push_back(f);
  }
  for (float f : written) Number(w, f);
  // A NaN has to be written as null, which keeps the array valid JSON; it accounts for the one
  // extra element below.
  Number(w, std::numeric_limits<float>::quiet_NaN());
  EndArray(w);
  Json j = Json::parse(w.text);
  ASSERT_EQ(written.size() + 1, j.size());
  for (size_t k = 0; k < written.size(); ++k) {
    // The text is parsed as a double and compared with the widened float, so digits that merely
    // round to the right float are not enough: 0.1 would fail for 0.1f, which is about
    // 0.10000000149.
    EXPECT_EQ(double{written[k]}, j[k].get<double>()) << w.text.substr(0, 200);
  }
  EXPECT_TRUE(j.back().is_null());
}

// A view made by hand: only the counts are looked at when the file is laid out.
TEST(GltfPlan, RefusesAFileLargerThanAGlbCanSay) {
  static const uint8_t kNoBytes[1] = {};
  OgfView view;
  view.has_header = true;
  // Two children hold 140,000,000 vertices, which pass 4 GiB from 31 bytes a vertex on; one child
  // alone stays below it up to 61 bytes.
  for (uint32_t id = 0; id < 2; ++id) {
    OgfChildView c;
    c.chunk_id = id;
    c.vertices = Cursor(kNoBytes, size_t{kOgfVertexSize} * 70'000'000);
    c.indices = Cursor(kNoBytes, size_t{kOgfIndexSize} * 3);
    view.children.push_back(c);
  }
  GltfPlan plan;
  std::string error;
  // Every vertex kept: the spans above stand for bytes that are not there to be read.
  GltfOptions all;
  all.keep_unused = true;
  EXPECT_FALSE(PlanGltf(view, "big", all, plan, error));
  EXPECT_NE(std::string::npos, error.find("more than the 4 GiB a GLB file can hold")) << error;
  // The same plan and error objects are used again, so the single primitive expected below also
  // shows that the refused attempt left nothing behind in the plan.
  view.children.pop_back();
  EXPECT_TRUE(PlanGltf(view, "big", all, plan, error)) << error;
  EXPECT_EQ(1u, plan.primitives.size());
  // The 8 is the index data: three indices of two bytes take 6, padded to a multiple of 4.
  EXPECT_EQ(uint64_t{kOgfVertexSize} * 70'000'000 + 8, plan.bin_length);
}

}  // namespace
}  // namespace morvane
