/*
 * Builds the seed levels in code and packs each one as a named FuzzInput. The helpers from
 * Everything() to ManyObjects() describe levels through LevelBuilder, FromBuilder() turns a
 * description into file bytes, and CorpusLevels() gathers the results. The selectors used there
 * stay between 0 and 7, so they pick a conversion mode and leave bit 3 clear. ReadLevelFolder()
 * makes the same kind of input from files on disk.
 */
#include "corpus_levels.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "levelkit/level_builder.h"

namespace morvane::fuzz {

namespace {

using namespace levelkit;

// A file the builder does not have stays without a value, which means absent; an empty vector
// would mean a file that exists with no bytes. `level` always gets a value.
FuzzInput FromBuilder(const LevelBuilder& b, uint8_t selector) {
  FuzzInput in;
  in.selector = selector;
  in.files.level = b.LevelBytes();
  if (b.HasGeom()) in.files.geom = b.GeomBytes();
  if (b.HasCform()) in.files.cform = b.CformBytes();
  return in;
}

VBlock Triangle() {
  return VBlock(PlainDecl())
      .Plain({0, 0, 0}, {0, 1, 0}, {0, 0})
      .Plain({1, 0, 0}, {0, 1, 0}, {1, 0})
      .Plain({0, 0, 1}, {0, 1, 0}, {0, 1});
}

// The four corners of a square of side 2, in order around it, so two index triples can cover it.
// The packed values include the limits 255 and 32767, a negative number and all-zero vectors.
VBlock CompressedQuad() {
  return VBlock(CompressedDecl())
      .Compressed({0, 0, 0}, {255, 128, 0, 0}, {0, 0, 0, 128}, {0, 0, 0, 0}, {512, 1024}, {0, 0})
      .Compressed({2, 0, 0}, {128, 255, 128, 0}, {0, 0, 0, 255}, {0, 0, 0, 10}, {0, 0}, {16384, 0})
      .Compressed({2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-512, 3}, {0, 32767})
      .Compressed({0, 0, 2}, {127, 127, 127, 0}, {1, 2, 3, 4}, {5, 6, 7, 8}, {7, 7}, {1, 1});
}

// Every kind of visual the reader knows, with the geometry in level.geom.
LevelBuilder Everything(int32_t version) {
  std::array<float, 16> tree = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  // Indices 0 to 2 draw the triangle of vertex block 0; indices 3 to 8 are (0, 2, 1) and (2, 3, 0)
  // over the quad of block 1. That is why objects 1 and 3 start at index 3 and take 6. Changing
  // either buffer means checking the containers that point into it.
  LevelBuilder b;
  b.Version(version)
      .Shaders({"def/tex", "sh/brick,lmap_1", "sh/prop_fake_bush,lm2,extra", "tree/leaves"})
      .Visuals(
          {Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1, {0, 0, 0, 1, 1, 1}, {0.5f, 0, 0}, 1),
           Object(1).VContainer(1, 0, 4).IContainer(0, 3, 6).Head(2, 2),
           Object(2).TreeDef2(tree).GContainer(0, 0, 3, 0, 0, 3).Head(7, 4),
           Object(3).GContainer(1, 0, 4, 0, 3, 6).SwiData(2, 3, 1).Head(11, 3).SwiCntr(0),
           Object(4).Head(1, 0).ChildrenL({0, 1, 2}), Object(5).Head(6, 0).Raw(11, {1, 2, 3, 4}),
           Object(6).FastPath(Object().GContainer(1, 0, 4, 0, 0, 6)).Head(0, 2),
           Object(7).GContainer(0, 0, 3, 0, 0, 3).Head(0x33, 1)})
      .Lights({Light{1, 3, {1, 2, 3}, {0, -1, 0}}, Light{2, 1, {4, 5, 6}, {1, 0, 0}}})
      .Crowns({Crown{{1, 2, 3}, 0.5f, -7}, Crown{{4, 5, 6}, 2, 300}})
      .GeomVertexBuffers({Triangle(), CompressedQuad()})
      .GeomIndexBuffers({IBlock({0, 1, 2, 0, 2, 1, 2, 3, 0})})
      .GeomSwiBuffers({SwiBlock(0, 1).Record(3, 1), SwiBlock(3, 2)})
      .Cform({-1, -2, -3, 4, 5, 6}, 3, 1);
  return b;
}

// Versions 10 to 12 keep everything in `level`, with the buffer chunk types swapped.
LevelBuilder OldLevel(int32_t version, bool swi_first) {
  LevelBuilder b;
  b.Version(version).Shaders({"a/b,lm", "c/d"});
  // Object 0 takes the first three of the nine indices and object 1 the other six, both over the
  // same three vertices.
  b.Visuals({Object(0).GContainer(0, 0, 3, 0, 0, 3).Head(0, 1),
             Object(1).GContainer(0, 0, 3, 0, 3, 6).SwiCntr(0).Head(2, 2)});
  if (swi_first) b.SwiBuffers({SwiBlock(3, 1)});
  b.VertexBuffers({Triangle()});
  b.IndexBuffers({IBlock({0, 1, 2, 2, 1, 0, 0, 1, 2})});
  if (!swi_first) b.SwiBuffers({SwiBlock(0, 1)});
  b.Cform({0, 0, 0, 1, 1, 1});
  return b;
}

// One block per vertex element type and usage, the odd ones included.
LevelBuilder Declarations() {
  using namespace d3d;
  // The objects below name these blocks by position: 0, 6 and 2. A block inserted ahead of those
  // would shift what the objects use, so a new one belongs at the end.
  std::vector<VBlock> blocks;
  blocks.push_back(VBlock({El(kFloat2, kPosition), El(kShort4, kTexcoord)})
                       .F32({1, 2})
                       .I16x4(3072, -2048, 5, 6)
                       .F32({3, 4})
                       .I16x4(1, 2, 3, 4));
  blocks.push_back(VBlock({El(kFloat3, kPosition), El(kD3dColor, kColor), El(kFloat2, kTexcoord, 1),
                           El(kShort2, kTexcoord, 2)})
                       .F32({0, 0, 0})
                       .U8x4(1, 2, 3, 4)
                       .F32({0.5f, 0.5f})
                       .I16x2(1, 2));
  // The four elements add up to 4 + 16 + 4 + 12 = 36 bytes, yet only 12 bytes of data follow, and
  // the position usage appears twice.
  blocks.push_back(VBlock({El(kFloat1, kPosition), El(kFloat4, kNormal), El(kUbyte4, kBlendWeight),
                           El(kFloat3, kPosition)})
                       .F32({7, 8, 9}));
  Element odd = El(kFloat3, kPosition);
  odd.method = 2;
  blocks.push_back(VBlock({odd, El(kShort2, kFog)}).F32({1, 1, 1}).I16x2(4, 4));
  Decl eleven;
  for (int k = 0; k < 11; ++k) eleven.push_back(El(kD3dColor, kColor));
  // Eleven colours of four bytes need 44 bytes a vertex; the 40 given here fill only ten of them.
  blocks.push_back(VBlock(eleven).Vertices(Bytes(40, 9)));
  // No elements means a stride of zero, so the count of 5 stands with no bytes behind it.
  blocks.push_back(VBlock(Decl{}).Count(5));
  // Two vertices of 16 bytes. Object 1 starts at vertex 1, so it covers byte 16 onwards: position
  // (4, 5, 6) and the shorts 300 and 400.
  blocks.push_back(VBlock({El(kFloat3, kPosition), El(kShort2, kTexcoord)})
                       .F32({1, 2, 3})
                       .I16x2(100, 200)
                       .F32({4, 5, 6})
                       .I16x2(300, 400));
  LevelBuilder b;
  b.Version(14)
      .Shaders({"s/t"})
      .Visuals({Object(0).GContainer(0, 0, 2, 0, 0, 3).Head(0, 1),
                Object(1).GContainer(6, 1, 1, 0, 0, 3).Head(0, 1),
                Object(2).GContainer(2, 0, 1, 0, 0, 3).Head(0, 1)})
      .GeomVertexBuffers(blocks)
      .GeomIndexBuffers({IBlock({0, 1, 0})})
      .Cform({0, 0, 0, 0, 0, 0});
  return b;
}

// Visual objects that break the usual shape.
LevelBuilder OddObjects() {
  // Object 0 repeats its container three times, and object 6 has no container at all. Objects 3
  // and 4 state sizes of 200 and 10 in place of their real ones. Object 5 asks for vertices 2 to 4
  // and indices 1 to 3, where the buffers hold only 0 to 2 of each. The shader numbers run from 6
  // down to 1, one for each of the six strings.
  LevelBuilder b;
  b.Version(14)
      .Shaders({"s/t", "noslash", "/t", "s/a/b,l", "s/t,", "s/t,l0,l1"})
      .Visuals({Object(0)
                    .GContainer(0, 0, 3, 0, 0, 3)
                    .GContainer(0, 0, 3, 0, 0, 3)
                    .GContainer(0, 0, 3, 0, 0, 3)
                    .Head(0, 6),
                Object(1)
                    .SwiData(1, 0, 1)
                    .GContainer(0, 0, 3, 0, 0, 3)
                    .SwiData(1, 0, 1, {}, 10)
                    .Head(0, 5),
                Object(2).Raw(300, {1, 2, 3}).GContainer(0, 0, 3, 0, 0, 3).Head(0, 4),
                Object(3).GContainer(0, 0, 3, 0, 0, 3).Head(0, 3).ObjSize(200),
                Object(4).GContainer(0, 0, 3, 0, 0, 3).Head(0, 2).ObjSize(10),
                Object(5).GContainer(0, 2, 3, 0, 1, 3).Head(0, 1),
                Object(6).SwiData(1, 0, 30000, {1, 2, 3, 4}).Head(0, 1)})
      .GeomVertexBuffers({Triangle()})
      .GeomIndexBuffers({IBlock({0, 1, 2})})
      .Cform({0, 0, 0, 1, 1, 1});
  return b;
}

// Damage at the level of chunks and files.
std::vector<NamedInput> Damaged() {
  std::vector<NamedInput> out;
  auto add = [&](const char* name, const LevelBuilder& b, uint8_t selector) {
    out.push_back({name, FromBuilder(b, selector)});
  };
  add("compressed_chunk",
      LevelBuilder()
          .Version(12)
          .Shaders({"a/b"})
          .LastCompress(0x8000)
          .Chunk(4, {1, 2})
          .Chunk(99, {3})
          .Chunk(255, {})
          .LastCompress(0x8001),
      0);
  // A version takes four bytes: this payload has two, the next one six.
  add("version_short", LevelBuilder().VersionRaw({14, 0}).Shaders({"a/b"}), 1);
  add("version_long", LevelBuilder().VersionRaw({14, 0, 0, 0, 7, 7}).EmptyGeom(), 2);
  add("version_low", LevelBuilder().Version(9).Shaders({"a/b"}), 3);
  add("shaders_short", LevelBuilder().Version(12).Chunk(2, {5, 0}), 4);
  add("shaders_many", LevelBuilder().Version(12).Shaders({"a/b", "c/d"}, 1001), 5);
  add("shaders_cut", LevelBuilder().Version(12).Shaders({"a/b", "c/d"}, 40), 6);
  // Three bytes cannot hold the eight-byte header of a chunk.
  add("header_cut", LevelBuilder().Version(12).RawBytes({3, 0, 0}), 7);
  add("chunk_past_end", LevelBuilder().Version(12).Shaders({"a/b"}).LastSize(900), 0);
  // With no geometry call, `level.geom` stays absent, which CheckRun() accepts as a reason for
  // status 1.
  add("geom_missing", LevelBuilder().Version(14).Shaders({"a/b"}), 1);
  add("cform_short", LevelBuilder().Version(12).Cform({1, 2, 3, 4, 5, 6}).CformLength(20), 2);
  add("cform_long", LevelBuilder().Version(12).Cform({1, 2, 3, 4, 5, 6}).CformExtra({1, 2, 3}), 3);
  add("empty_level", LevelBuilder(), 4);
  add("geom_trailing",
      LevelBuilder()
          .Version(13)
          .GeomVertexBuffers({Triangle()}, 5)
          .GeomIndexBuffers({IBlock({0, 1}).Count(70)}, 3)
          .GeomSwiBuffers({SwiBlock(0, 1).Count(9)}, 4)
          .GeomRawBytes({1, 2, 3, 4, 5}),
      5);
  add("buffers_before_visuals", LevelBuilder().Version(14).Shaders({"a/b"}).EmptyGeom(), 6);
  add("lights_crowns_tails",
      LevelBuilder()
          .Version(12)
          .Lights({Light{}, Light{}}, Bytes(10, 1))
          .Crowns({Crown{}}, Bytes(17, 2)),
      7);
  // Unlike empty_level, where `level` has a value, this input has no files at all.
  FuzzInput absent;
  absent.selector = 0;
  out.push_back({"no_level", absent});
  return out;
}

// Enough objects and shader ids to give the optimized conversion several blocks.
LevelBuilder ManyObjects() {
  std::vector<std::string> shaders;
  for (int k = 0; k < 6; ++k)
    shaders.push_back("sh" + std::to_string(k) + "/tex" + std::to_string(k));
  std::vector<Object> objects;
  for (uint32_t k = 0; k < 24; ++k) {
    // The remainders by 2, 3 and 7 repeat together only after 42 objects, so no two of these 24
    // share a combination. Object 5 gets vertex block 1, first index 2, type 0 and shader 5. The
    // highest start, 2, plus 3 stays within the six indices.
    objects.push_back(Object(k)
                          .GContainer(k % 2, 0, 3, 0, k % 3, 3)
                          .Head(k % 3 == 0 ? 2 : 0, static_cast<uint16_t>(k % 7)));
  }
  LevelBuilder b;
  b.Version(14)
      .Shaders(shaders)
      .Visuals(objects)
      .GeomVertexBuffers({Triangle(), CompressedQuad()})
      .GeomIndexBuffers({IBlock({0, 1, 2, 1, 2, 0})})
      .Cform({0, 0, 0, 2, 2, 2});
  return b;
}

}  // namespace

std::vector<NamedInput> CorpusLevels() {
  std::vector<NamedInput> out;
  for (uint8_t mode = 0; mode < 8; ++mode) {
    out.push_back(
        {"everything_v14_mode" + std::to_string(mode), FromBuilder(Everything(14), mode)});
  }
  out.push_back({"everything_v13", FromBuilder(Everything(13), 5)});
  out.push_back({"old_v10_swi_first", FromBuilder(OldLevel(10, true), 0)});
  out.push_back({"old_v12_swi_first", FromBuilder(OldLevel(12, true), 1)});
  out.push_back({"old_v12_swi_after", FromBuilder(OldLevel(12, false), 4)});
  out.push_back({"old_v11", FromBuilder(OldLevel(11, false), 3)});
  out.push_back({"declarations", FromBuilder(Declarations(), 0)});
  out.push_back({"declarations_opt", FromBuilder(Declarations(), 1)});
  out.push_back({"odd_objects", FromBuilder(OddObjects(), 4)});
  out.push_back({"odd_objects_opt", FromBuilder(OddObjects(), 7)});
  out.push_back({"many_objects", FromBuilder(ManyObjects(), 1)});
  out.push_back({"many_objects_lmap", FromBuilder(ManyObjects(), 6)});
  for (NamedInput& d : Damaged()) out.push_back(std::move(d));
  return out;
}

FuzzInput ReadLevelFolder(const std::string& folder, uint8_t selector) {
  FuzzInput in;
  in.selector = selector;
  auto read = [&](const char* name, std::optional<std::vector<uint8_t>>& into) {
    std::ifstream f(std::filesystem::path(folder) / name, std::ios::binary);
    // A file that cannot be opened leaves the value unset, while an empty one sets an empty
    // vector; the checks in harness.cpp treat the two differently.
    if (f) into.emplace(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  read("level", in.files.level);
  read("level.geom", in.files.geom);
  read("level.cform", in.files.cform);
  return in;
}

}  // namespace morvane::fuzz
