#pragma once
// A level's outputs, one step each: the program that makes the file, how it is called, and the
// option that asks for it. The batch runs a level's wanted steps in this order, each on the
// model the first one wrote, keeps every new file under a temporary name until the last step
// is done, and then moves them all in; a step that is not wanted loses its file from an earlier
// run. A new output is one row here.
#include <cstddef>
#include <string>
#include <vector>

namespace morvane::batch {

struct BatchSettings;

// What a step's command is made from: the staged model and the staged file it is to write.
struct StepFiles {
  std::string model;   // the model the first step wrote (for the first step: its destination)
  std::string output;  // this step's own file
};

struct StepSpec {
  const char* key;      // the file's name in the summary: "ogf", "glb", "png"
  const char* suffix;   // after the level's name: ".ogf"
  const char* program;  // the program's base name
  const char* option;   // the batch option that asks for the step; nullptr: always run
  const char* help;     // that option's help
  std::vector<std::string> (*args)(const BatchSettings& s, const StepFiles& f);
};

// The first step converts: it runs in the level's folder, its standard output is the level's
// trace (NAME.log), and status 2 (warnings) counts as done. The others read its model.
extern const StepSpec kSteps[];
extern const size_t kStepCount;
inline constexpr size_t kConvertStep = 0;
// The step whose file is the picture that the report shows on each card.
inline constexpr size_t kPreviewStep = 2;

// The files of a level that no step names: its trace, and the trace of a failed run.
inline constexpr const char* kLogSuffix = ".log";
inline constexpr const char* kFailedLogSuffix = ".failed.log";

}  // namespace morvane::batch
