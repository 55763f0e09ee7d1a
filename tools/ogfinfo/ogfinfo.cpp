// ogfinfo: lists what a model file holds and, with --check, every fault found in it.
#include <string>

#include "ogfinfo/listing.h"
#include "platform/file_input.h"
#include "platform/parallel_for.h"
#include "toolkit/model_input.h"
#include "toolkit/tool_main.h"

namespace {

// The exit statuses here are help text; the values themselves come from run and ListModel, so a
// change there has to be repeated here.
const morvane::tool::ToolSpec kSpec{
    "ogfinfo",
    "[--check] [--json] FILE.ogf",
    "Lists what a model file holds: the root header, the description, one line per child, the "
    "totals and each texture with the number of children that use it. With --check, every chunk "
    "size, every index and every float is checked and each problem is printed with its byte "
    "offset.",
    "  0  the model is sound\n"
    "  2  problems were found (listed with --check)\n"
    "  1  the file cannot be read or is not a model file, or an argument is wrong\n",
    "the listing",
};

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane;
  // Both lambdas hold references to these two: define ties them to the arguments and run reads
  // them. They therefore have to outlive ToolMain, and parsing has to come before run.
  std::string path;
  ogfinfo::ListingOptions options;
  auto define = [&](CLI::App& app) {
    app.add_flag("--check", options.check, "check the whole file and list every problem");
    app.add_flag("--json", options.json, "print the listing as one JSON document");
    app.add_option("FILE.ogf", path, "the model file")->required();
  };
  auto run = [&](const tool::Messages& m) {
    // The bytes belong to this call and stay alive until ListModel has returned, so a view made
    // from them remains usable throughout the listing.
    FileBytes bytes;
    if (!tool::ReadModelFile(m, path, bytes)) return tool::kNotDone;
    // Set here because no argument offers it; the listing would otherwise use its default of one
    // thread.
    options.threads = WorkerThreads();
    TouchPages(bytes, options.threads);
    return ogfinfo::ListModel(m, path, bytes.data, bytes.size, options);
  };
  return tool::ToolMain(argc, argv, kSpec, define, run);
}
