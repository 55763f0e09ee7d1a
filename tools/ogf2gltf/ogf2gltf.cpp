// ogf2gltf: exports a model file as binary glTF 2.0, for any glTF viewer.
#include <string>

#include "ogf2gltf/gltf_export.h"
#include "platform/file_input.h"
#include "platform/parallel_for.h"
#include "toolkit/model_input.h"
#include "toolkit/tool_main.h"

namespace {

const morvane::tool::ToolSpec kSpec{
    "ogf2gltf",
    "FILE.ogf OUT.glb",
    "Exports a model file as binary glTF 2.0: one mesh primitive per child, one material per "
    "texture and shader pair, in glTF's right-handed frame so that the model looks as it does in "
    "the engine. Normals that are not unit length are rescaled when they are nearly so and made "
    "from the faces otherwise. The output never replaces the input. MORVANE_THREADS=N limits "
    "the work to N threads; the file is the same for any number.",
    "  0  the file was written\n"
    "  2  the file was written, with something worth reading on standard error\n"
    "  1  the model cannot be read or exported, the output cannot be written, or an argument\n"
    "     is wrong\n",
    "the summary",
};

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane;
  std::string src, dest;
  auto define = [&](CLI::App& app) {
    app.add_option("FILE.ogf", src, "the model file")->required();
    app.add_option("OUT.glb", dest, "the glTF file to write")->required();
  };
  auto run = [&](const tool::Messages& m) {
    FileBytes bytes;
    if (!tool::ReadModelFile(m, src, bytes)) return tool::kNotDone;
    const unsigned threads = WorkerThreads();
    TouchPages(bytes, threads);
    OgfView view = ViewOgf(bytes.data, bytes.size, threads);
    return ExportModel(m, src, view, threads, dest, bytes.id);
  };
  return tool::ToolMain(argc, argv, kSpec, define, run);
}
