// ogf2png: a picture of a model file, from above or isometric, for previews and reports.
#include <string>
#include <vector>

#include "ogf/ogf_view.h"
#include "ogf2png/picture.h"
#include "ogf2png/png_file.h"
#include "platform/file_input.h"
#include "platform/parallel_for.h"
#include "texture/texture_set.h"
#include "toolkit/model_input.h"
#include "toolkit/tool_main.h"

namespace morvane {
namespace {

constexpr int kDefaultSize = 512;
constexpr int kMaxSize = 8192;

const tool::ToolSpec kSpec{
    "ogf2png",
    "[--size N] [--view top|iso] [--textures DIR]... FILE.ogf OUT.png",
    "Draws a picture of a model file, N x N pixels, seen from above (looking down the engine's "
    "up axis, +x to the right, +z up the picture) or isometric (from the front, left and above), "
    "framed on the box of its vertices. Every texture name has a colour of its own, or with "
    "--textures its texture (the nearest texel, wrapping), faces are lit from above by their "
    "normals, and nearer faces hide farther ones. The output never replaces the input.",
    "  0  the picture was written\n"
    "  2  the picture was written unfinished (its faces overlap too often to draw them all in\n"
    "     the time a picture of its size is given), or a texture was not found or not supported\n"
    "  1  the model cannot be read or drawn, the output cannot be written, or an argument is\n"
    "     wrong\n",
    "the summary",
};

// A whole number from 1 to kMaxSize, digits only.
bool ParseSize(const std::string& text, int& size) {
  // The limit is tested after each digit, so value never grows past a few times kMaxSize and a
  // long string of digits cannot overflow it: 99999 stops at its fourth digit, 9999. Leading zeros
  // are accepted, and size is left alone on failure.
  long value = 0;
  if (text.empty()) return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
    if (value > kMaxSize) return false;
  }
  // Only zeros get this far with a value below 1, as in 0 or 000.
  if (value < 1) return false;
  size = static_cast<int>(value);
  return true;
}

// What the command line asks for: Define fills it during parsing and Draw reads it afterwards. The
// initial values are the defaults for options not given.
struct Options {
  std::string src;
  std::string dest;
  int size = kDefaultSize;
  Camera camera = Camera::kTop;
  std::vector<std::string> texture_folders;
};

// The callbacks and options keep references to o, so it must outlive the parsing, not just this
// call.
void Define(CLI::App& app, Options& o) {
  app.add_option_function<std::string>(
         "--size",
         [&o](const std::string& text) {
           // Throwing CLI11's own error from the callback makes a bad value fail as an argument
           // error, before a model is read.
           if (!ParseSize(text, o.size)) {
             throw CLI::ValidationError(
                 "--size",
                 "'" + text + "' is not a whole number from 1 to " + std::to_string(kMaxSize));
           }
         },
         "the picture's width and height in pixels, 1 to 8192 (512)")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--view",
         [&o](const std::string& text) {
           if (text == "top") {
             o.camera = Camera::kTop;
           } else if (text == "iso") {
             o.camera = Camera::kIso;
           } else {
             throw CLI::ValidationError("--view", "'" + text + "' is neither top nor iso");
           }
         },
         "top (from above, the default) or iso")
      ->type_name("top|iso");
  // One folder per --textures, so that the option cannot swallow the file names that follow it.
  app.add_option("--textures", o.texture_folders,
                 "a folder of the textures as DDS files; may be given more than once, the folders "
                 "are searched in order")
      ->type_name("DIR")
      ->allow_extra_args(false);
  app.add_option("FILE.ogf", o.src, "the model file")->required();
  app.add_option("OUT.png", o.dest, "the picture to write")->required();
}

// Goes from reading through checking, drawing and encoding to writing, and returns at the first
// step that fails. The output is started only once the encoded picture is complete in memory, so
// the earlier failures leave the destination untouched.
int Draw(const tool::Messages& m, const Options& o) {
  FileBytes bytes;
  if (!tool::ReadModelFile(m, o.src, bytes)) return tool::kNotDone;
  OgfView view = ViewOgf(bytes.data, bytes.size);
  // Data without a header gets a message of its own, ahead of the count of problems below.
  if (!view.has_header) {
    tool::SayNotAModel(m, o.src, view);
    return tool::kNotDone;
  }
  size_t blocking = 0;
  // DrawModel requires a view with no blocking problem, such as an index past the vertices or a
  // position that is not finite, so this check has to come before it.
  if (const OgfProblem* first = FirstBlockingProblem(view, blocking)) {
    m.Error("cannot draw '" + o.src + "'",
            std::to_string(blocking) + (blocking == 1 ? " problem" : " problems") +
                ", the first at byte " + std::to_string(first->offset) + ": " + first->text);
    m.Say("'ogfinfo --check " + o.src + "' lists every problem");
    return tool::kNotDone;
  }
  Picture picture;
  DrawStats stats;
  // Declared at this level because drawn keeps a pointer to textures while DrawModel runs, and the
  // problems are printed from it later.
  TextureSet textures;
  PictureTextures drawn;
  if (!o.texture_folders.empty()) {
    // Only names the picture can show are looked up, so a texture used by lightmap copies alone is
    // not reported as missing.
    textures = FindTextures(PictureTextureNames(view), o.texture_folders);
    drawn.set = &textures;
    drawn.threads = WorkerThreads();
  }
  // Without texture folders a null pointer is passed, and each child gets the flat colour made
  // from its texture's name.
  DrawModel(view, o.camera, o.size, drawn.set ? &drawn : nullptr, picture, stats);
  // Has to follow DrawModel, which decodes the images as it goes: a file that was found but fails
  // to decode is known only now. Without folders the set is empty.
  size_t texture_problems = PrintTextureProblems(textures, m.err);
  std::vector<uint8_t> png;
  OutputFile file;
  if (!EncodePng(picture, png)) {
    m.Error("cannot create '" + o.dest + "'", "the picture could not be encoded");
    return tool::kNotDone;
  }
  if (!tool::StartOutput(m, file, o.dest, bytes.id)) return tool::kNotDone;
  WriteBytes(file, png.data(), png.size());
  if (!tool::FinishOutput(m, file)) return tool::kNotDone;
  std::fprintf(m.out, "writing %s [%d x %d, %s, children %zu, triangles %zu] OK\n",
               tool::Quoted(o.dest).c_str(), o.size, o.size,
               o.camera == Camera::kTop ? "top" : "iso", stats.children, stats.triangles);
  // An unfinished picture is still written in full and reported as such; its exit code is the one
  // texture problems give, so returning here loses nothing.
  if (stats.unfinished) {
    m.Say("the picture is unfinished: " + std::to_string(stats.triangles) + " of " +
          std::to_string(stats.all_triangles) +
          " triangles drawn before the pixel tests for a picture of its size ran out");
    return tool::kWorthReading;
  }
  return texture_problems ? tool::kWorthReading : tool::kClean;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  using namespace morvane;
  // Lives in main so that both lambdas share it: the first fills it, the second reads it.
  Options o;
  return tool::ToolMain(
      argc, argv, kSpec, [&](CLI::App& app) { Define(app, o); },
      [&](const tool::Messages& m) { return Draw(m, o); });
}
