// The small chunks at the head of a level: version, shader table, lights and crowns.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "levelkit/level_builder.h"
#include "support/chunk_reader_test.h"
#include "support/trace_lines.h"

namespace {

using levelkit::Bytes;
using levelkit::ByteWriter;
using levelkit::EncodeShaders;
using levelkit::EncodeVersion;
using morvane::LevelModel;

constexpr uint32_t kVersion = 1, kShaders = 2, kLights = 6, kCrowns = 7;

// The fixture behind all four suites: the aliases below give each group of tests its own suite
// name in the output, while the class stays one.
class HeaderChunks : public morvane::test::ChunkReaderTest {
 protected:
  // A fresh model for the next case, converting or dumping.
  void Fresh(bool convert) {
    // The order matters: Reset puts the fixture back into dump mode, so the mode has to be chosen
    // after it.
    Reset();
    Converting(convert);
  }
};
using VersionChunk = HeaderChunks;
using ShaderTable = HeaderChunks;
using Lights = HeaderChunks;
using Crowns = HeaderChunks;

std::string Entry(uint32_t type, size_t len) {
  return morvane::test::DecodeEntryLine(type, len);
}

// ---- Version ---------------------------------------------------------------------------------

TEST_F(VersionChunk, SetsTheVersionAndWarnsBelowTen) {
  struct Case {
    const char* name;
    Bytes payload;
    // The version the model holds before the chunk. Where nothing can be read it must survive, as
    // 12 does for the payloads of 0 and 3 bytes; the zero case starts at 14 so that the write of 0
    // is visible.
    int32_t before;
    const char* lines;  // after the entry line
    int32_t after;
  };
  // The version prints as unsigned hex but is compared as a signed number: -1 shows as 0xFFFFFFFF
  // and still counts as below 10, while INT32_MAX draws no warning. A version below 10 is stored
  // all the same.
  const Case cases[] = {
      {"fourteen", EncodeVersion(14), 0, "  level version = 0x0000000E\n", 14},
      {"ten", EncodeVersion(10), 0, "  level version = 0x0000000A\n", 10},
      {"nine", EncodeVersion(9), 0, "  level version = 0x00000009\nunsupported version :(\n", 9},
      {"zero", EncodeVersion(0), 14, "  level version = 0x00000000\nunsupported version :(\n", 0},
      {"minus_one_is_below_ten", EncodeVersion(-1), 0,
       "  level version = 0xFFFFFFFF\nunsupported version :(\n", -1},
      {"int_min", EncodeVersion(INT32_MIN), 0,
       "  level version = 0x80000000\nunsupported version :(\n", INT32_MIN},
      {"int_max", EncodeVersion(INT32_MAX), 0, "  level version = 0x7FFFFFFF\n", INT32_MAX},
      {"overwrites_an_earlier_one", EncodeVersion(11), 14, "  level version = 0x0000000B\n", 11},
      // Damaged: a chunk shorter than 4 bytes leaves the version as it was.
      {"three_bytes", {0x0D, 0x00, 0x00}, 12, "!!! version chunk of 3 bytes, expected 4\n", 12},
      {"no_bytes", {}, 12, "!!! version chunk of 0 bytes, expected 4\n", 12},
      // A longer one is read by its first 4 bytes; the rest is skipped.
      {"six_bytes",
       {0x0D, 0x00, 0x00, 0x00, 0x05, 0x00},
       0,
       "!!! version chunk of 6 bytes, expected 4\n  level version = 0x0000000D\n",
       13},
  };
  for (bool convert : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (convert ? " (conversion)" : " (dump)"));
      Fresh(convert);
      m_.level_version = c.before;
      EXPECT_EQ(Decode(kVersion, c.payload), Entry(kVersion, c.payload.size()) + c.lines);
      EXPECT_EQ(m_.level_version, c.after);
    }
  }
}

// ---- Shader table ----------------------------------------------------------------------------

struct Names {
  // The optional separates "not given" from "given but empty": "s/t" has no lightmap at all, while
  // "s/t," has the lightmap "".
  std::optional<std::string> shader, texture, lmap;
};

Names At(const LevelModel& m, uint32_t id) {
  return {m.texture_table.shader_name[id], m.texture_table.texture_name[id],
          m.texture_table.lmap_name[id]};
}

void ExpectNames(const LevelModel& m, uint32_t id, const Names& want) {
  SCOPED_TRACE("shader id " + std::to_string(id));
  Names got = At(m, id);
  EXPECT_EQ(got.shader, want.shader);
  EXPECT_EQ(got.texture, want.texture);
  EXPECT_EQ(got.lmap, want.lmap);
}

void ExpectEmpty(const LevelModel& m, uint32_t id) {
  ExpectNames(m, id, {});
}

// The shader ends at the first '/', so "s/a/b,l" keeps "a/b" as its texture. The lightmap runs
// from the first comma to the second and the rest is dropped, so "s/t,l0,l1" gives "l0" and
// "s/t,,l1" gives "". Backslashes do not split.
TEST_F(ShaderTable, SplitsEachEntryIntoShaderTextureAndLightmap) {
  struct Case {
    const char* entry;
    Names names;
  };
  const Case cases[] = {
      {"s/t", {"s", "t", std::nullopt}},
      {"/t", {"", "t", std::nullopt}},
      {"s/a/b,l", {"s", "a/b", "l"}},
      {"s/t,", {"s", "t", ""}},
      {"s/t,l0,l1", {"s", "t", "l0"}},
      {"s/", {"s", "", std::nullopt}},
      {"/", {"", "", std::nullopt}},
      {"s/,l", {"s", "", "l"}},
      {"s/t,,l1", {"s", "t", ""}},
      {"effects\\lightmap/terrain\\grass_01,lmap#3_1,x,y",
       {"effects\\lightmap", "terrain\\grass_01", "lmap#3_1"}},
  };
  std::vector<std::string> entries;
  for (const Case& c : cases) entries.push_back(c.entry);
  // Counts entry 0 as well: ten cases make 11, the number written out in the expected "textures"
  // line.
  const uint32_t textures = static_cast<uint32_t>(entries.size() + 1);

  // The table is filled in every mode; conversion modes print no entry lines.
  for (bool convert : {true, false}) {
    SCOPED_TRACE(convert ? "conversion" : "dump");
    Fresh(convert);
    Bytes payload = EncodeShaders(entries);
    std::string want = Entry(kShaders, payload.size()) + "  textures = 11\n";
    if (!convert) {
      for (size_t i = 0; i < entries.size(); ++i)
        want += "   [" + std::to_string(i + 1) + "]: s,t,lmap0,lmap1 '" + entries[i] + "'\n";
    }
    EXPECT_EQ(Decode(kShaders, payload), want);
    EXPECT_EQ(m_.textures, textures);
    for (uint32_t id = 1; id < textures; ++id) ExpectNames(m_, id, cases[id - 1].names);
    // Both neighbours of the filled range stay unset: id 0, and id 11, one past the last entry.
    ExpectEmpty(m_, 0);
    ExpectEmpty(m_, textures);
  }
}

// The count includes entry 0, so 0 and 1 both mean that no entry is parsed, and nothing that
// follows such a count, or is absent after it, is reported as damage.
TEST_F(ShaderTable, CountsOfNoneAndOneParseNoEntry) {
  struct Case {
    const char* name;
    Bytes payload;
    const char* count_line;
    uint32_t textures;
  };
  // The second argument of EncodeShaders overrides the written count, so entries can lie behind a
  // count that does not cover them.
  const Case cases[] = {
      {"count_0_with_entries_behind_it", EncodeShaders({"a/b", "c/d"}, 0), "  textures = 0\n", 0},
      {"count_1", EncodeShaders({}), "  textures = 1\n", 1},
      {"count_1_with_entries_behind_it", EncodeShaders({"a/b"}, 1), "  textures = 1\n", 1},
      {"count_1_without_string_area", ByteWriter().U32(1).Take(), "  textures = 1\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(false);
    EXPECT_EQ(Decode(kShaders, c.payload), Entry(kShaders, c.payload.size()) + c.count_line);
    EXPECT_EQ(m_.textures, c.textures);
    // Ids 1 and 2 are the ones "a/b" and "c/d" would fill if the entries behind the count were
    // read.
    for (uint32_t id = 0; id < 3; ++id) ExpectEmpty(m_, id);
  }
}

// Entries "s1/t1", "s2/t2", ... for ids 1 to n.
std::vector<std::string> Numbered(uint32_t n) {
  std::vector<std::string> entries;
  for (uint32_t i = 1; i <= n; ++i)
    entries.push_back("s" + std::to_string(i) + "/t" + std::to_string(i));
  return entries;
}

// The limit of 1000 includes entry 0, so the last id that fits is 999. Beyond it the parser warns
// once, goes on with the entries that fit and prints no line for the rest.
TEST_F(ShaderTable, AThousandEntriesFitAndOneMoreIsTooMany) {
  for (bool convert : {false, true}) {
    SCOPED_TRACE(convert ? "conversion" : "dump");
    // Exactly 1000, counting entry 0: ids 1 to 999, no warning.
    Fresh(convert);
    Bytes payload = EncodeShaders(Numbered(999));
    std::string want = Entry(kShaders, payload.size()) + "  textures = 1000\n";
    if (!convert) {
      for (uint32_t i = 1; i <= 999; ++i)
        want += "   [" + std::to_string(i) + "]: s,t,lmap0,lmap1 's" + std::to_string(i) + "/t" +
                std::to_string(i) + "'\n";
    }
    EXPECT_EQ(Decode(kShaders, payload), want);
    EXPECT_EQ(m_.textures, 1000u);
    ExpectNames(m_, 1, {"s1", "t1", std::nullopt});
    ExpectNames(m_, 999, {"s999", "t999", std::nullopt});

    // 1001: the warning, then ids 1 to 999 as before and nothing of entry 1000.
    Fresh(convert);
    payload = EncodeShaders(Numbered(1000));
    // Takes what follows the "textures" line of the first run: the same 999 entry lines in a dump,
    // nothing in a conversion. The part before it cannot be reused, because the longer payload
    // changes the entry line.
    std::string entries_part = want.substr(want.find('\n', want.find("textures")) + 1);
    EXPECT_EQ(Decode(kShaders, payload),
              Entry(kShaders, payload.size()) +
                  "  textures = 1001\n!!! too many textures, maximum is 1000\n" + entries_part);
    // The model keeps the count as the chunk gave it, not cut down to 1000, so textures can be
    // larger than the number of parsed entries.
    EXPECT_EQ(m_.textures, 1001u);
    ExpectNames(m_, 999, {"s999", "t999", std::nullopt});
  }
}

TEST_F(ShaderTable, DamagedTablesAreReportedAndReadSafely) {
  struct Case {
    const char* name;
    Bytes payload;
    const char* lines;  // after the entry line, dump mode
    uint32_t textures;
    std::vector<Names> names;  // ids 1, 2, ...
  };
  // A table without its 4-byte count changes nothing; one that breaks off keeps the entries before
  // the break and leaves later ids unset. The reported total leaves out entry 0: a count of 4 with
  // one entry present ends "after 1 of 3". The huge count prints as -1 because that line is
  // signed, while its total, 4294967294, is unsigned.
  const Case cases[] = {
      {"two_bytes_have_no_count",
       {0x03, 0x00},
       "!!! shader table of 2 bytes has no entry count\n",
       7,
       {{}}},
      {"no_bytes_have_no_count", {}, "!!! shader table of 0 bytes has no entry count\n", 7, {{}}},
      {"three_bytes_have_no_count",
       {0x03, 0x00, 0x00},
       "!!! shader table of 3 bytes has no entry count\n",
       7,
       {{}}},
      {"entry_without_slash",
       EncodeShaders({"noslash,lm", "s/t"}),
       "  textures = 3\n"
       "   [1]: s,t,lmap0,lmap1 'noslash,lm'\n"
       "!!! shader table entry 1 has no '/'\n"
       "   [2]: s,t,lmap0,lmap1 's/t'\n",
       3,
       {{"noslash,lm", "", std::nullopt}, {"s", "t", std::nullopt}}},
      {"empty_entry",
       EncodeShaders({"", "s/t"}),
       "  textures = 3\n"
       "   [1]: s,t,lmap0,lmap1 ''\n"
       "!!! shader table entry 1 has no '/'\n"
       "   [2]: s,t,lmap0,lmap1 's/t'\n",
       3,
       {{"", "", std::nullopt}, {"s", "t", std::nullopt}}},
      {"fewer_entries_than_the_count",
       EncodeShaders({"a/b"}, 4),
       "  textures = 4\n"
       "   [1]: s,t,lmap0,lmap1 'a/b'\n"
       "!!! shader table ends after 1 of 3 entries\n",
       4,
       {{"a", "b", std::nullopt}, {}, {}}},
      {"count_without_string_area",
       ByteWriter().U32(3).Take(),
       "  textures = 3\n!!! shader table ends after 0 of 2 entries\n",
       3,
       {{}, {}}},
      {"only_entry_0",
       ByteWriter().U32(2).U8(0).Take(),
       "  textures = 2\n!!! shader table ends after 0 of 1 entries\n",
       2,
       {{}}},
      {"last_entry_without_zero_byte",
       ByteWriter().U32(3).U8(0).CStr("a/b").Append({'c', '/', 'd', ',', 'l'}).Take(),
       "  textures = 3\n"
       "   [1]: s,t,lmap0,lmap1 'a/b'\n"
       "   [2]: s,t,lmap0,lmap1 'c/d,l'\n",
       3,
       {{"a", "b", std::nullopt}, {"c", "d", "l"}}},
      // Entry 0 is passed over by its position, whatever byte it holds.
      {"entry_0_is_one_byte",
       ByteWriter().U32(2).U8('x').CStr("s/t").Take(),
       "  textures = 2\n   [1]: s,t,lmap0,lmap1 's/t'\n",
       2,
       {{"s", "t", std::nullopt}}},
      {"huge_count",
       EncodeShaders({"a/b", "c/d"}, 0xFFFFFFFF),
       "  textures = -1\n"
       "!!! too many textures, maximum is 1000\n"
       "   [1]: s,t,lmap0,lmap1 'a/b'\n"
       "   [2]: s,t,lmap0,lmap1 'c/d'\n"
       "!!! shader table ends after 2 of 4294967294 entries\n",
       0xFFFFFFFF,
       {{"a", "b", std::nullopt}, {"c", "d", std::nullopt}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(false);
    // No case writes a count of 7, so finding 7 afterwards means the count was left alone.
    m_.textures = 7;
    // An id beyond every table below: no parse may touch it.
    m_.texture_table.shader_name[5] = "old";
    m_.texture_table.texture_name[5] = "kept";
    EXPECT_EQ(Decode(kShaders, c.payload), Entry(kShaders, c.payload.size()) + c.lines);
    EXPECT_EQ(m_.textures, c.textures);
    for (size_t i = 0; i < c.names.size(); ++i)
      ExpectNames(m_, static_cast<uint32_t>(i + 1), c.names[i]);
    ExpectNames(m_, 5, {"old", "kept", std::nullopt});
  }
}

TEST_F(ShaderTable, WarningsComeInConversionModesToo) {
  Fresh(true);
  // Count 3 announces two entries after entry 0 but one is present, so a single call gives both
  // the '/' warning and the early end.
  Bytes payload = EncodeShaders({"noslash"}, 3);
  EXPECT_EQ(Decode(kShaders, payload), Entry(kShaders, payload.size()) +
                                           "  textures = 3\n!!! shader table entry 1 has no '/'\n"
                                           "!!! shader table ends after 1 of 2 entries\n");
  // No Fresh before this call or the next: the model still holds the previous table, which must
  // not affect the lines.
  payload = EncodeShaders(Numbered(1000));
  EXPECT_EQ(Decode(kShaders, payload),
            Entry(kShaders, payload.size()) +
                "  textures = 1001\n!!! too many textures, maximum is 1000\n");
  payload = {1, 0};
  EXPECT_EQ(Decode(kShaders, payload),
            Entry(kShaders, 2) + "!!! shader table of 2 bytes has no entry count\n");
}

// ---- Lights and crowns -----------------------------------------------------------------------

// A light record with every byte that is not printed set to 0xA5, so that a field read from the
// wrong offset shows.
Bytes LightRecord(int32_t first, int32_t second, std::array<float, 6> pos_rot) {
  ByteWriter w;
  // The layout is 8 bytes of integers, 48 bytes of filler, six floats at offset 56 and 28 more
  // bytes, 108 in all, which is the step from one record to the next.
  w.I32(first).I32(second);
  for (int i = 0; i < 48; ++i) w.U8(0xA5);
  for (float f : pos_rot) w.F32(f);
  for (int i = 0; i < 28; ++i) w.U8(0xA5);
  return w.Take();
}

TEST_F(Lights, PrintsEachWholeRecordWithItsFloatsWidened) {
  ByteWriter w;
  // These values show floats being printed as doubles with six decimals: 123.456f comes out as
  // 123.456001, 1e10f without an exponent, and -0.0f keeps its sign.
  w.Append(LightRecord(7, 3, {1.5f, -2.25f, 1e10f, 0.1f, 123.456f, -0.0f}));
  w.Append(LightRecord(-1, 2, {0, 0, 0, 0, 0, -1}));
  for (int i = 0; i < 10; ++i) w.U8(0x7F);  // not a whole record: ignored
  Bytes payload = w.Take();
  // Two records of 108 bytes and the 10 left over, 0xE2 in the entry line. The assertion checks
  // the payload built here before the reader is judged by it.
  ASSERT_EQ(payload.size(), 226u);

  Fresh(false);
  EXPECT_EQ(Decode(kLights, payload),
            " DecodeChunk(0x0006, 0x000000E2)\n"
            "  light[0]:7:3 pos(1.500000,-2.250000,10000000000.000000) "
            "rot(0.100000,123.456001,-0.000000)\n"
            "  light[1]:-1:2 pos(0.000000,0.000000,0.000000) rot(0.000000,0.000000,-1.000000)\n");

  // Conversion modes print no light line.
  Fresh(true);
  EXPECT_EQ(Decode(kLights, payload), " DecodeChunk(0x0006, 0x000000E2)\n");
}

TEST_F(Lights, LessThanARecordPrintsNothing) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{107}}) {
    SCOPED_TRACE(n);
    Fresh(false);
    Bytes payload(n, 0x41);
    EXPECT_EQ(Decode(kLights, payload), Entry(kLights, n));
  }
}

TEST_F(Crowns, PrintsTheCountAndEachWholeRecord) {
  ByteWriter w;
  // A crown is four floats and a signed 16-bit number, 18 bytes, so the second one starts at
  // offset 18, where its floats are not on a 4-byte boundary. With the 5 loose bytes the payload
  // is 2 * 18 + 5 = 41.
  w.F32(1).F32(2).F32(3).F32(0.5f).I16(-2);
  // Straight after the first 18 bytes, with no alignment.
  w.F32(-0.125f).F32(1000000).F32(7.75f).F32(123.456f).I16(INT16_MIN);
  w.Append({0x11, 0x22, 0x33, 0x44, 0x55});  // not a whole record: ignored
  Bytes payload = w.Take();
  ASSERT_EQ(payload.size(), 41u);

  Fresh(false);
  EXPECT_EQ(Decode(kCrowns, payload),
            " DecodeChunk(0x0007, 0x00000029)\n"
            "  crowns = 2\n"
            "  crown[0]: pos(1.000000,2.000000,3.000000) 0.500000 -2\n"
            "  crown[1]: pos(-0.125000,1000000.000000,7.750000) 123.456001 -32768\n");

  // When converting, the count line goes too, unlike the "textures" line of the shader table,
  // which stays in both modes.
  Fresh(true);
  EXPECT_EQ(Decode(kCrowns, payload), " DecodeChunk(0x0007, 0x00000029)\n");
}

// The count is the payload size divided by 18 without the remainder, so 17 bytes give 0. The count
// line is printed even for an empty chunk, where the lights print nothing at all.
TEST_F(Crowns, SeventeenBytesAreNoCrown) {
  Fresh(false);
  EXPECT_EQ(Decode(kCrowns, Bytes(17, 0x3F)), " DecodeChunk(0x0007, 0x00000011)\n  crowns = 0\n");
  EXPECT_EQ(Decode(kCrowns, {}), " DecodeChunk(0x0007, 0x00000000)\n  crowns = 0\n");
}

}  // namespace
