// The report page in a real browser: headless Chromium opens the page of a small batch, waits
// for the page's own "all pictures loaded" mark, takes a screenshot, and the DOM tells that every
// card is there with its picture and its status, and that no level name became markup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tools/batch_levels.h"

namespace morvane {
namespace {

using namespace batchtest;
using test::ReadFile;
using test::RunExecutable;
using test::RunResult;
using test::TempFolder;

// Chromium from the MORVANE_CHROMIUM setting, else `chromium` or `chromium-browser` on PATH.
std::string FindChromium() {
  // An empty MORVANE_CHROMIUM counts as unset. A value that is set is returned as it stands,
  // without the check for an executable that the PATH candidates get.
  if (const char* set = std::getenv("MORVANE_CHROMIUM"); set && *set) return set;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The bound is <= so that an empty last entry is still seen: "/bin:" gives "/bin", then "" at
  // position 5. An empty entry means the current folder, as it does to a shell. Both names are
  // tried in one folder before the next, so the order of PATH decides first.
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    for (const char* name : {"chromium", "chromium-browser"}) {
      fs::path exe = fs::path(dir.empty() ? "." : dir) / name;
      if (access(exe.c_str(), X_OK) == 0) return exe.string();
    }
    at = end + 1;
  }
  return "";
}

// Runs headless Chromium on a fresh profile with the flags this machine needs: no network of
// its own (background networking, component updates, sync), and no sandbox only as root, where
// Chromium will not start with one.
RunResult RunChromium(const std::string& exe, const fs::path& work,
                      std::vector<std::string> extra) {
  // The profile folder has to live until the browser has ended, so it is a local of the function
  // that waits for the run.
  TempFolder profile;
  std::vector<std::string> args{"--headless",
                                "--disable-gpu",
                                "--disable-quic",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + profile.path().string()};
  if (geteuid() == 0) args.push_back("--no-sandbox");
  // The caller's arguments go last, which keeps the page's address behind all the options.
  args.insert(args.end(), extra.begin(), extra.end());
  return RunExecutable(exe, work, args, 180);
}

using Attributes = std::map<std::string, std::string>;

// The start tags named `tag` in a serialized DOM, each as its attributes (name="value" pairs;
// the serializer quotes every value and escapes its quotes).
std::vector<Attributes> Tags(const std::string& dom, const std::string& tag) {
  std::vector<Attributes> out;
  // The blank after the name keeps "b" from matching "body". It also means that a tag without
  // attributes is not found.
  for (size_t at = dom.find("<" + tag + " "); at != std::string::npos;
       at = dom.find("<" + tag + " ", at + 1)) {
    // The first '>' ends the tag, so this counts on attribute values holding that character
    // escaped, as Serialized expects too.
    std::string start = dom.substr(at, dom.find('>', at) - at);
    Attributes a;
    for (size_t eq = start.find("=\""); eq != std::string::npos; eq = start.find("=\"", eq + 1)) {
      // For a body tag that begins with data-script="ran", the name starts at 6, eq is 17 and the
      // closing quote is at 22, so the value is the 22 - 17 - 2 = 3 characters from 19. An
      // attribute without a value is serialized as ="" and is stored with an empty string, which
      // is how a hidden card can be told by count().
      size_t name = start.rfind(' ', eq) + 1;
      size_t end = start.find('"', eq + 2);
      if (end == std::string::npos) break;
      a[start.substr(name, eq - name)] = start.substr(eq + 2, end - eq - 2);
      // The search goes on behind the closing quote, so nothing inside a value is taken for
      // another attribute.
      eq = end;
    }
    out.push_back(a);
  }
  return out;
}

// The attribute text as the DOM serializes it.
std::string Serialized(const std::string& s) {
  // Working character by character keeps the '&' of a replacement from being escaped a second
  // time.
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The slash of the closing tag splits this into two nested folders, so the level's name is also
// one of several parts. The '#' and "%41" are for the picture's address: left unescaped, the first
// would start a fragment and the second would be read as 'A'.
constexpr const char* kHostile = "odd <b id=\"injected\">name</b> & 'q' #1 %41";

class BatchReport : public ::testing::Test {
 protected:
  // Makes a new batch of five levels for each test: three that convert cleanly, one with warnings
  // and one that fails. A fatal failure here keeps the test's body from running.
  void SetUp() override {
    chromium_ = FindChromium();
    ASSERT_FALSE(chromium_.empty())
        << "Chromium is needed for this test and was not found: install Debian's chromium "
           "(tools/setup.sh does) or name the browser in the MORVANE_CHROMIUM setting";
#ifndef OGF2PNG_EXE
    FAIL() << "ogf2png is not built: the report's pictures cannot be made";
#endif
    fs::path demo = fs::path(MORVANE_SOURCE_DIR) / "samples" / "demo";
    for (const char* name : {"demo", "damaged"}) {
      fs::create_directories(levels_ / name);
      for (const char* f : {"level", "level.geom", "level.cform"})
        fs::copy_file(demo / f, levels_ / name / f);
    }
    // Half of the geometry is cut off; the level is still converted, but with warnings.
    fs::resize_file(levels_ / "damaged" / "level.geom",
                    fs::file_size(levels_ / "damaged" / "level.geom") / 2);
    WriteLevel(levels_ / "squares", CleanLevel(4));
    WriteLevel(levels_ / "nogeom", NoGeomLevel());
    WriteLevel(levels_ / kHostile, CleanLevel(1));
    // The status is 1 because nogeom fails; the other four levels still get their pictures.
    RunResult r =
        RunBatch({"--glb", "--preview", "-j", "3", levels_.path().string(), out_.path().string()});
    ASSERT_EQ(1, r.status) << r;
  }

  // Returns the DOM as it stands after the page's script has run. The fragment, such as
  // "#sort=name", is how a test hands the page its settings. A bad exit status is not fatal here,
  // so the caller's checks still run on what was printed.
  std::string Dom(const std::string& fragment = "") {
    std::string url = "file://" + (out_ / "report.html").string() + fragment;
    RunResult r = RunChromium(chromium_, out_, {"--virtual-time-budget=15000", "--dump-dom", url});
    EXPECT_EQ(0, r.status) << r;
    return r.out;
  }

  std::string chromium_;
  TempFolder levels_, out_;
};

TEST_F(BatchReport, EveryCardIsThereWithItsPictureAndStatus) {
  std::string dom = Dom();
  std::vector<Attributes> body = Tags(dom, "body");
  ASSERT_EQ(1u, body.size()) << dom;
  EXPECT_EQ("ran", body[0]["data-script"]);
  EXPECT_EQ("loaded", body[0]["data-pictures"]) << dom;
  // Five cards less nogeom, which has no model to draw.
  EXPECT_EQ("4", body[0]["data-pictures-loaded"]);
  EXPECT_EQ("0", body[0]["data-pictures-failed"]);
  std::vector<Attributes> cards = Tags(dom, "article");
  ASSERT_EQ(5u, cards.size()) << dom;
  std::map<std::string, std::string> expected{{"demo", "ok"},
                                              {"squares", "ok"},
                                              {"damaged", "warnings"},
                                              {"nogeom", "failed"},
                                              {Serialized(kHostile), "ok"}};
  for (const Attributes& card : cards) {
    std::string name = card.at("data-name");
    // This must come before expected[name], which would add an empty entry for an unknown name.
    ASSERT_EQ(1u, expected.count(name)) << name;
    EXPECT_EQ(expected[name], card.at("data-status")) << name;
    EXPECT_EQ(card.at("data-status") == "failed" ? "none" : "loaded", card.at("data-picture"))
        << name;
  }
  EXPECT_EQ("nogeom", cards[0]["data-name"]);  // failed first
  EXPECT_EQ("damaged", cards[1]["data-name"]);
  // The hostile name is text everywhere: no element came out of it.
  EXPECT_EQ(std::string::npos, dom.find("<b id=")) << dom;
  size_t scripts = 0;
  for (size_t at = dom.find("<script"); at != std::string::npos; at = dom.find("<script", at + 1))
    ++scripts;
  EXPECT_EQ(1u, scripts);
  // Written out by hand because Serialized is for attributes: in text the serializer leaves the
  // double quotes as they are.
  EXPECT_NE(std::string::npos,
            dom.find(">odd &lt;b id=\"injected\"&gt;name&lt;/b&gt; &amp; 'q' #1 %41</h2>"))
      << dom;
  EXPECT_NE(std::string::npos, dom.find("ERR: cannot open 'level.GEOM'.")) << dom;
}

TEST_F(BatchReport, TheAddressCanAskForAnotherOrder) {
  // The names in document order, so a sort has to move the cards themselves to be seen here.
  auto order = [](const std::string& dom) {
    std::vector<std::string> names;
    for (const Attributes& card : Tags(dom, "article")) names.push_back(card.at("data-name"));
    return names;
  };
  std::string by_name = Dom("#sort=name");
  EXPECT_EQ(
      (std::vector<std::string>{"damaged", "demo", "nogeom", Serialized(kHostile), "squares"}),
      order(by_name));
  EXPECT_NE(std::string::npos, by_name.find("data-sort=\"name\""));
  std::string by_size = Dom("#sort=size");  // largest first
  std::vector<std::string> sizes = order(by_size);
  ASSERT_EQ(5u, sizes.size());
  EXPECT_EQ("demo", sizes[0]);
  EXPECT_EQ("nogeom", sizes[4]);
}

TEST_F(BatchReport, TheAddressCanAskForAStatusAndASearch) {
  // Filtered cards stay in the DOM with the hidden attribute, so they are left out here. The names
  // are sorted to make the result independent of the page's order.
  auto shown = [](const std::string& dom) {
    std::vector<std::string> names;
    for (const Attributes& card : Tags(dom, "article")) {
      if (card.count("hidden") == 0) names.push_back(card.at("data-name"));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::string failed = Dom("#filter=failed");
  EXPECT_EQ((std::vector<std::string>{"nogeom"}), shown(failed));
  EXPECT_NE(std::string::npos, failed.find("data-shown=\"1\"")) << failed;
  // Capitals in the search find a name in small letters.
  EXPECT_EQ((std::vector<std::string>{"squares"}), shown(Dom("#search=SQU")));
  // Both conditions must hold: squares is ok but has no 'o', and nogeom has an 'o' but failed.
  EXPECT_EQ((std::vector<std::string>{"demo", Serialized(kHostile)}),
            shown(Dom("#sort=name&filter=ok&search=o")));
  EXPECT_EQ(5u, shown(Dom("#filter=all")).size());
}

TEST_F(BatchReport, AScreenshotShowsThePage) {
  fs::path shot = out_ / "report.png";
  RunResult r =
      RunChromium(chromium_, out_,
                  {"--virtual-time-budget=15000", "--hide-scrollbars", "--window-size=1280,900",
                   "--screenshot=" + shot.string(), "file://" + (out_ / "report.html").string()});
  ASSERT_EQ(0, r.status) << r;
  std::vector<uint8_t> png = ReadFile(shot);
  // Fatal, because the reads below reach up to byte 23.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(0, std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8));
  // PNG numbers are big-endian: 1280 is stored as 00 00 05 00. The width follows the 8 signature
  // bytes and the first chunk's length and type, 4 bytes each, so it is at 16 and the height at
  // 20.
  auto u32 = [&](size_t at) {
    return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
           png[at + 3];
  };
  EXPECT_EQ(1280u, u32(16));
  EXPECT_EQ(900u, u32(20));
  EXPECT_GT(png.size(), 20000u);  // pictures and text, not a blank page
}

}  // namespace
}  // namespace morvane
