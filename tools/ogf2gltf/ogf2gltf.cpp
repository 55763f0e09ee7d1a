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
    "FILE.ogf OUT.glb [--textures DIR]... [--lightmaps scene|skip] [--keep-unused]",
    "Exports a model file as binary glTF 2.0: one mesh primitive per child, one material per "
    "texture and shader pair, in glTF's right-handed frame so that the model looks as it does in "
    "the engine. Each primitive holds only the vertices its triangles use. Normals that are not "
    "unit length are rescaled when they are nearly so and made from the faces otherwise. With "
    "--textures, each texture the model names (wood\\trim_001 is wood/trim_001.dds, in any "
    "letter case) is embedded once as a PNG image; a texture with alpha cuts its material out. "
    "Lightmap children go into a second scene, 'lightmaps'. The output never replaces the "
    "input. MORVANE_THREADS=N limits the work to N threads; the file is the same for any number.",
    "  0  the file was written\n"
    "  2  the file was written, with something worth reading on standard error (a texture not\n"
    "     found or not supported)\n"
    "  1  the model cannot be read or exported, the output cannot be written, or an argument\n"
    "     is wrong\n",
    "the summary",
};

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane;
  // Declared outside the lambdas because define hands CLI11 references to them, which parsing
  // fills in before run reads them. The values given here stand when an option is absent.
  std::string src, dest, lightmaps = "scene";
  ExportSettings settings;
  auto define = [&](CLI::App& app) {
    app.add_option("FILE.ogf", src, "the model file")->required();
    app.add_option("OUT.glb", dest, "the glTF file to write")->required();
    // A vector option would otherwise go on taking the arguments after it: in --textures tex a.ogf
    // b.glb the two file names could be swallowed as folders. With extra arguments off, each
    // --textures takes one folder and is repeated for more.
    app.add_option("--textures", settings.texture_folders,
                   "a folder of the textures as DDS files; may be given more than once, the "
                   "folders are searched in order")
        ->type_name("DIR")
        ->allow_extra_args(false);
    // Another word is refused while parsing, so run can tell the two choices apart with one
    // comparison.
    app.add_option("--lightmaps", lightmaps,
                   "scene: the lightmap children in a scene of their own (the default); skip: "
                   "left out")
        ->type_name("scene|skip")
        ->check(CLI::IsMember({"scene", "skip"}));
    app.add_flag("--keep-unused", settings.keep_unused,
                 "keep every vertex of a child, also those no triangle uses");
  };
  auto run = [&](const tool::Messages& m) {
    settings.lightmaps = lightmaps == "scene";
    FileBytes bytes;
    if (!tool::ReadModelFile(m, src, bytes)) return tool::kNotDone;
    const unsigned threads = WorkerThreads();
    // The view is made over the bytes read above, so bytes has to stay alive and unchanged until
    // the export returns.
    OgfView view = ViewOgf(bytes.data, bytes.size, threads);
    // The input's identity goes along with the destination path, so that the output can be kept
    // from replacing the input.
    return ExportModel(m, src, view, threads, dest, bytes.id, nullptr, settings);
  };
  return tool::ToolMain(argc, argv, kSpec, define, run);
}
