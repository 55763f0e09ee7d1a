// Binding shader-table names to records, the object listing and the count of textured records.
#include "convert/texture_binding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "levelkit/level_builder.h"
#include "support/in_memory_run.h"
#include "support/model_records.h"
#include "support/trace_capture.h"

namespace morvane {
namespace {

using test::TraceCapture;

// Checks how BindTextures gives records their shader-table names, what it lists and how it counts
// textured records. Model fills table slots from Entry values, AddRecord appends records that
// refer to a slot by sh_id, and Bind runs the pass and returns its printed text. Tests then
// compare that text and the names left in the records. The last test gets its listing from a whole
// in-memory run over a built level instead.
struct Entry {
  uint32_t id;
  const char* shader;
  const char* texture;
  const char* lmap;  // null: the entry has no lightmap name
};

std::unique_ptr<LevelModel> Model(uint32_t textures, std::initializer_list<Entry> entries) {
  auto m = std::make_unique<LevelModel>();

  // Set apart from the entries, so a test can claim more slots than it fills or use ids past the
  // count. Slot 0 is included: entries 1 and 2 need a count of 3.
  m->textures = textures;
  morvane::test::ReserveObjectTable(*m);
  for (const Entry& e : entries) {
    m->texture_table.shader_name[e.id] = e.shader;
    m->texture_table.texture_name[e.id] = e.texture;
    // With a null lmap the slot is left untouched, which is how an entry without a lightmap looks
    // to BindTextures.
    if (e.lmap) m->texture_table.lmap_name[e.id] = e.lmap;
  }
  return m;
}

// v and i set only the counts in range[0], the last two numbers of a listing line; no vertices or
// indices are attached.
ObjRecord& AddRecord(LevelModel& m, uint16_t sh_id, uint8_t type = 0, uint32_t v = 0,
                     uint32_t i = 0) {
  ObjRecord& r = morvane::test::AddRecord(m);
  r.sh_id = sh_id;
  r.type = type;
  r.range[0].v_cnt = v;
  r.range[0].i_cnt = i;
  return r;
}

std::string Bind(LevelModel& m, bool use_lmap = false) {
  TraceCapture trace;
  Options opt;
  opt.convert = true;
  opt.use_lmap = use_lmap;
  Trace t;
  t.out = trace.out();
  BindTextures(m, opt, t);
  // Take() closes the stream that t.out points to, so it has to come after the pass has printed
  // its last line.
  return trace.Take();
}

TEST(BindTextures, ListsEveryRecordInOrderAndCountsTheTextured) {
  auto m = Model(3, {{1, "bar", "foo", "lm1"}, {2, "s2", "t2", nullptr}});
  AddRecord(*m, 0);
  AddRecord(*m, 2, 0x0B, 3, 6);
  AddRecord(*m, 0, 0x07, 9, 9);  // no texture: its type and counts are not listed
  // 4000000000 does not fit a signed 32-bit integer and 65536 does not fit 16 bits, so a narrower
  // or signed print would show here.
  AddRecord(*m, 1, 0xAB, 4000000000u, 65536);
  AddRecord(*m, 0);
  AddRecord(*m, 0);
  AddRecord(*m, 0);
  AddRecord(*m, 1, 0x00, 120, 300);

  std::string trace = Bind(*m);

  // The texture is printed before the shader, the reverse of their order in Entry: {2, "s2", "t2"}
  // is listed as 't2', 's2'.
  EXPECT_EQ(trace,
            "o00000 - no texture\n"
            "o00001 - c,t,s 0x0B, 't2', 's2', 3, 6\n"
            "o00002 - no texture\n"
            "o00003 - c,t,s 0xAB, 'foo', 'bar', 4000000000, 65536\n"
            "o00004 - no texture\n"
            "o00005 - no texture\n"
            "o00006 - no texture\n"
            "o00007 - c,t,s 0x00, 'foo', 'bar', 120, 300\n"
            "level parse complete\n");
  // Records 1, 3 and 7 have non-zero ids; two of them share id 1 and are counted separately.
  EXPECT_EQ(m->textured_count, 3u);
  EXPECT_FALSE(m->objects[0].tex);
  EXPECT_FALSE(m->objects[0].shader);
  EXPECT_EQ(m->objects[1].tex, "t2");
  EXPECT_EQ(m->objects[1].shader, "s2");
}

TEST(BindTextures, RecordsOfOneShaderIdGetTheirOwnCopies) {
  auto m = Model(2, {{1, "bar", "foo", "lm"}});
  AddRecord(*m, 1);
  AddRecord(*m, 1);
  Bind(*m, true);
  ObjRecord& a = m->objects[0];
  ObjRecord& b = m->objects[1];
  // Stops the test if a name is absent, since the lines below dereference all six.
  ASSERT_TRUE(a.tex && a.shader && a.lmap && b.tex && b.shader && b.lmap);
  EXPECT_NE(a.tex->data(), b.tex->data());
  // The address check covers only tex; changing all three names of one record shows that the other
  // shares none of them.
  a.tex->assign("changed");
  a.shader->assign("changed");
  a.lmap->assign("changed");
  EXPECT_EQ(b.tex, "foo");
  EXPECT_EQ(b.shader, "bar");
  EXPECT_EQ(b.lmap, "lm");
}

TEST(BindTextures, LightmapNamesOnlyWhenAskedForAndPresent) {
  struct Case {
    const char* name;
    bool use_lmap;
    uint16_t sh_id;
    const char* lmap;  // expected, null for none
  };
  // Both conditions crossed: a record gets a lightmap name only when the option is on and its
  // entry has one.
  const Case cases[] = {
      {"lmap_mode_entry_with_lightmap", true, 1, "lmap_1"},
      {"lmap_mode_entry_without_lightmap", true, 2, nullptr},
      {"no_lmap_mode_entry_with_lightmap", false, 1, nullptr},
      {"no_lmap_mode_entry_without_lightmap", false, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Model(3, {{1, "sh1", "tex1", "lmap_1"}, {2, "sh2", "tex2", nullptr}});

    AddRecord(*m, c.sh_id, 0, 3, 3);
    std::string trace = Bind(*m, c.use_lmap);
    const ObjRecord& r = m->objects[0];
    EXPECT_EQ(r.tex, c.sh_id == 1 ? "tex1" : "tex2");
    if (c.lmap) {
      EXPECT_EQ(r.lmap, c.lmap);
    } else {
      EXPECT_FALSE(r.lmap);
    }
    // The lightmap never shows in the listing.
    EXPECT_EQ(trace, std::string("o00000 - c,t,s 0x00, '") + *r.tex + "', '" + *r.shader +
                         "', 3, 3\nlevel parse complete\n");
  }
}

TEST(BindTextures, EmptyObjectTablePrintsOnlyTheEndLine) {
  auto m = Model(3, {{1, "a", "b", "c"}, {2, "d", "e", nullptr}});
  // A stale count shows that the pass starts again from zero, even with no records to visit.
  m->textured_count = 77;
  EXPECT_EQ(Bind(*m), "level parse complete\n");
  EXPECT_EQ(m->textured_count, 0u);
}

// A non-zero id that names no entry counts as textured, is listed without a texture and gets
// no names, so nothing later reads names that do not exist.
TEST(BindTextures, ShaderIdWithoutAnEntryIsCountedButListedAsNoTexture) {
  struct Case {
    const char* name;
    uint32_t textures;
    uint16_t sh_id;
    bool drop_entry;  // the table has fewer entries than its count
  };
  // Comparing the id with textures is not enough: 1200 is below 1500 and 2 is below 3, yet neither
  // has an entry. With a count of 1 only slot 0 exists, so id 1 is already past the end.
  const Case cases[] = {
      {"id_equal_to_textures", 3, 3, false},
      {"id_far_past_textures", 3, 500, false},
      {"no_table_at_all", 0, 1, false},
      {"table_with_entry_0_only", 1, 1, false},
      {"id_past_the_table_capacity", 1500, 1200, false},
      {"missing_entry_below_textures", 3, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Model(c.textures, {});
    if (c.textures >= 3) {
      m->texture_table.shader_name[1] = "s1";
      m->texture_table.texture_name[1] = "t1";
      if (!c.drop_entry) {
        m->texture_table.shader_name[2] = "s2";
        m->texture_table.texture_name[2] = "t2";
        m->texture_table.lmap_name[2] = "l2";
      }
    }

    AddRecord(*m, c.sh_id, 0, 3, 3);
    // A record with id 1 follows the bad one, to show that the pass carries on. It gets names only
    // where slot 1 was filled above; with counts of 0 and 1 it has no entry either.
    AddRecord(*m, 1, 0, 1, 2);
    std::string trace = Bind(*m, true);
    std::string second =
        c.textures >= 3 ? "o00001 - c,t,s 0x00, 't1', 's1', 1, 2\n" : "o00001 - no texture\n";
    EXPECT_EQ(trace, "o00000 - no texture\n" + second + "level parse complete\n");
    // The count goes by non-zero ids, not by names found, so it is 2 even where both lines say "no
    // texture".
    EXPECT_EQ(m->textured_count, 2u);
    EXPECT_FALSE(m->objects[0].tex);
    EXPECT_FALSE(m->objects[0].shader);
    EXPECT_FALSE(m->objects[0].lmap);
  }
}

// The names come from the level's shader table as "shader/texture,lightmap".
TEST(BindTextures, ListingOfALoadedLevel) {
  using namespace levelkit;
  LevelBuilder level;
  // Ids start at 1 for the first shader string: Head(0, 2) is type 0 with 'brick', and Head(2, 1)
  // is type 2 with 'plain'.
  level.Version(14)
      .Shaders({"def/plain", "sh/brick,lmap_1"})
      .Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 2),
                Object(1).GContainer(0, 0, 3, 0, 0, 0).Head(0, 0),
                Object(2).GContainer(0, 1, 2, 0, 0, 3).Head(2, 1)})
      .GeomVertexBuffers({VBlock(PlainDecl())
                              .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
                              .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
                              .Plain({0, 0, 1}, {0, 1, 0}, {0, 1})})
      .GeomIndexBuffers({IBlock({0, 1, 2})});
  for (const char* mode : {"0", "4"}) {
    SCOPED_TRACE(mode);
    test::MemoryRun run = test::RunInMemory(level, mode);
    // Object 2's triangle names a third vertex of its two: a warning after the model is written.
    EXPECT_EQ(run.status, 2);
    std::string conv = test::ConversionTrace(run.trace);
    // Keeps the text between the last "loading OK" and the first "obj[" progress line, which is
    // the binding pass's own output.
    EXPECT_EQ(conv.substr(0, conv.find("obj[")),
              "o00000 - c,t,s 0x00, 'brick', 'sh', 3, 3\n"
              "o00001 - no texture\n"
              "o00002 - c,t,s 0x02, 'plain', 'def', 2, 3\n"
              "level parse complete\n")
        << run.trace;
  }
}

}  // namespace
}  // namespace morvane
