/*
 * Builds the argument lists for the converter and the exporters, and ties each to its program in
 * the step table that the rest of the batch loops over.
 */
#include "batch/steps.h"

#include <iterator>

#include "batch/batch_run.h"

namespace morvane::batch {

namespace {

std::vector<std::string> ConvertArgs(const BatchSettings& s, const StepFiles& f) {
  return {std::to_string(s.mode), f.output};
}

// The exporters look for the model's textures in the folders given to the batch.
std::vector<std::string> ExportArgs(const BatchSettings& s, const StepFiles& f) {
  std::vector<std::string> args;
  for (const std::string& dir : s.textures) {
    // The option is repeated for each folder: folders a and b give --textures a --textures b, then
    // the model and the output.
    args.push_back("--textures");
    args.push_back(dir);
  }
  args.push_back(f.model);
  args.push_back(f.output);
  return args;
}

}  // namespace

// Row positions matter: kConvertStep and kPreviewStep index this table as 0 and 2. Rows after the
// first need an option starting with "--", because SummaryJson makes its key from option + 2.
const StepSpec kSteps[] = {
    {"ogf", ".ogf", "morvane", nullptr, nullptr, ConvertArgs},
    {"glb", ".glb", "ogf2gltf", "--glb", "also OUT.glb, as ogf2gltf writes it", ExportArgs},
    {"png", ".png", "ogf2png", "--preview", "also OUT.png, a picture by ogf2png", ExportArgs},
};
const size_t kStepCount = std::size(kSteps);

}  // namespace morvane::batch
