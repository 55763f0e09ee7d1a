// The model tools' skeleton in-process: what the work's outcome becomes, running out of memory,
// the escaping of names, and the face normal and normal repair the exports share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "toolkit/model_frame.h"
#include "toolkit/tool_main.h"

namespace morvane::tool {
namespace {

// The expected error texts below are built from these fields: the name begins each message and the
// second string follows it in the usage line, so changing either means changing those texts.
const ToolSpec kSpec{"probe", "[--flag] FILE", "A probe of the skeleton.",
                     "  0  clean\n  2  worth reading\n  1  not done\n", "the output"};

// A status of -1 is none of the three the spec lists, so a run that set no status could not pass
// for a result.
struct Captured {
  int status = -1;
  std::string out;
  std::string err;
};

// Rewinds first because writing left the position at the end. It closes the stream, so a stream
// can be drained once. The character is held in an int to keep the byte 0xff distinct from EOF.
std::string Drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
  std::fclose(f);
  return text;
}

// Runs the skeleton without a child process by pointing both message streams at temporary files
// and reading them back afterwards. The option targets are locals bound by reference, so they have
// to outlive the RunTool call that fills them.
Captured RunProbe(const std::vector<std::string>& args, const RunWork& work) {
  Messages m;
  m.program = kSpec.name;
  m.out = std::tmpfile();
  m.err = std::tmpfile();
  std::string file;
  bool flag = false;
  Captured c;
  c.status = RunTool(
      kSpec, args, m,
      [&](CLI::App& app) {
        app.add_flag("--flag", flag, "a flag");
        app.add_option("FILE", file, "a file")->required();
      },
      work);
  c.out = Drain(m.out);
  c.err = Drain(m.err);
  return c;
}

TEST(ToolSkeleton, TheWorkDecidesTheStatusOnceTheArgumentsAreRight) {
  for (int status : {kClean, kWorthReading, kNotDone}) {
    Captured c = RunProbe({"f"}, [&](const Messages&) { return status; });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ("", c.err);
  }
  bool ran = false;
  // The probe declares one operand, so 'g' is surplus. The flag set inside the work shows that a
  // bad command line is turned away before the work starts.
  Captured wrong = RunProbe({"f", "g"}, [&](const Messages&) {
    ran = true;
    return kClean;
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(kNotDone, wrong.status);
  EXPECT_EQ(
      "probe: one operand too many 'g'\nusage: probe [--flag] FILE ('probe --help' tells more)\n",
      wrong.err);
}

TEST(ToolSkeleton, RunningOutOfMemoryIsAMessageAndStatusOne) {
  // The return type is spelled out because a body that ends in a throw and returns nothing would
  // be deduced as void.
  Captured c = RunProbe({"f"}, [](const Messages& m) -> int {
    std::fprintf(m.out, "started\n");
    throw std::bad_alloc();
  });
  EXPECT_EQ(kNotDone, c.status);
  // What the work wrote before it ran out of memory stays in the output; the failure adds its
  // message to the error stream alone.
  EXPECT_EQ("started\n", c.out);
  EXPECT_EQ("probe: out of memory\n", c.err);
#ifndef MORVANE_SANITIZED  // AddressSanitizer reports such a request instead of failing it
  // An allocation too large for any machine, as a model's count could ask for.
  Captured huge = RunProbe({"f"}, [](const Messages&) {
    std::vector<uint8_t> v;
    // With a 64-bit size_t, 2^62 bytes is still below the vector's max_size, so the allocator is
    // really asked and throws bad_alloc. A request above max_size would throw length_error instead
    // and test something else.
    v.reserve(size_t{1} << 62);
    return kClean;
  });
  EXPECT_EQ(kNotDone, huge.status);
  EXPECT_EQ("probe: out of memory\n", huge.err);
#endif
}

TEST(ToolSkeleton, ErrorsNameTheProgramWhatAndWhy) {
  Messages m;
  m.program = "probe";
  m.err = std::tmpfile();
  m.Error("cannot read 'a\x1b[31m'", "No such file or directory");
  m.Say("second line");
  EXPECT_EQ("probe: cannot read 'a\\x1b[31m': No such file or directory\nprobe: second line\n",
            Drain(m.err));
}

TEST(ToolSkeleton, PrintableEscapesWhatCouldDriveATerminal) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The string with a zero byte needs its explicit length, or it would end after 'a'. The C1 case
  // is split into two literals because the hex escape would otherwise take the digits of "31m" as
  // its own.
  const Case cases[] = {
      {"plain\\path/name.dds", "plain\\path/name.dds"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tnew\nline\r", "tab\\x09new\\x0aline\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays as it is
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\xc2\\x9b31m"},  // U+009B, the 8-bit CSI
      {"stray \x9b and \xff", "stray \\x9b and \\xff"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, Printable(c.in)) << c.in;
  EXPECT_EQ("'a\\x07'", Quoted("a\a"));
}

TEST(ModelFrame, FaceNormalPointsOutOfTheClockwiseSideOfALeftHandedFrame) {
  // Seen from -z (the viewer, in the engine's frame), (0,0) -> (0,1) -> (1,0) winds clockwise.
  const float a[3] = {0, 0, 0}, b[3] = {0, 1, 0}, c[3] = {1, 0, 0};
  // The edges b - a = (0,1,0) and c - a = (1,0,0) have the cross product (0,0,-1). Its length is
  // exactly 1, so the results can be compared without a tolerance.
  double n[3];
  FaceNormal(a, b, c, n);
  EXPECT_EQ(0, n[0]);
  EXPECT_EQ(0, n[1]);
  EXPECT_EQ(-1, n[2]);
  EXPECT_EQ(1, Length(n));
  // In glTF's frame, with the corners reordered, the same face faces the viewer at +z.
  const float* corners[3] = {a, b, c};
  // Each row begins with the position, which FaceNormal reads, and has the normal in elements 3 to
  // 5. Element 5 is therefore the normal's z, which goes from -1 to 1.
  float g[3][8];
  for (int k = 0; k < 3; ++k) {
    OgfVertex v{
        {corners[kGltfCorner[k]][0], corners[kGltfCorner[k]][1], corners[kGltfCorner[k]][2]},
        {0, 0, -1},
        {0, 0}};
    ToGltfFrame(v, g[k]);
  }
  FaceNormal(g[0], g[1], g[2], n);
  EXPECT_EQ(1, n[2]);
  EXPECT_EQ(1, g[0][5]);  // the vertex normal follows
}

TEST(ModelFrame, SettleNormalKeepsRescalesOrMakesFromFaces) {
  struct Case {
    float n[3];
    NormalRepair repair;
    float after[3];
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {{0, 1, 0}, NormalRepair::kKept, {0, 1, 0}},
      {{0, 1.00005f, 0}, NormalRepair::kKept, {0, 1.00005f, 0}},
      {{0, 1.05f, 0}, NormalRepair::kRescaled, {0, 1, 0}},
      {{0, 0.95f, 0}, NormalRepair::kRescaled, {0, 1, 0}},
      {{0, 1.2f, 0}, NormalRepair::kFromFaces, {0, 1.2f, 0}},
      {{0, 0, 0}, NormalRepair::kFromFaces, {0, 0, 0}},
      {{nan, 1, 0}, NormalRepair::kFromFaces, {nan, 1, 0}},
  };
  // A length of 1.00005 is left untouched, 1.05 and 0.95 are brought to 1, and 1.2, zero or NaN is
  // handed back for the faces to decide. In that last group only the verdict is checked, as a NaN
  // would not compare equal to itself.
  for (const Case& c : cases) {
    float n[3] = {c.n[0], c.n[1], c.n[2]};
    EXPECT_EQ(c.repair, SettleNormal(n)) << c.n[0] << " " << c.n[1] << " " << c.n[2];
    if (c.repair != NormalRepair::kFromFaces) {
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(c.after[k], n[k]);
    }
  }
}

}  // namespace
}  // namespace morvane::tool
