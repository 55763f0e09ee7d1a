// mklevel: writes a synthetic level for tests, samples and benchmarks.
#include <cstdio>
#include <string>
#include <vector>

#include "level_plan.h"
#include "level_writer.h"
#include "options.h"
#include "toolkit/tool_main.h"

namespace {

// Kept constant with no footer; main fills that in on a copy, because the layout list is built at
// run time.
const morvane::tool::ToolSpec kSpec{
    "mklevel",
    "-o DIR [options]",
    "Writes a synthetic level (level, level.geom for versions above 12, level.cform) into DIR, "
    "for tests, samples and benchmarks.",
    "  0  the level was written\n"
    "  1  the level cannot be made or written, or an argument is wrong\n",
    "the summary",
};

int Generate(const morvane::mklevel::Options& opt, const morvane::tool::Messages& m) {
  using namespace morvane::mklevel;
  std::string error;
  Plan plan;
  WrittenSizes sizes;
  // The short circuit matters: when no plan can be made, WriteLevel is not reached and no file is
  // touched. Whichever step fails leaves its message in error.
  if (!MakePlan(opt, plan, error) || !WriteLevel(plan, sizes, error)) {
    m.Say(error);
    return morvane::tool::kNotDone;
  }
  if (!opt.quiet) {
    uint32_t hierarchy = 0, trees = 0;
    for (const Visual& v : plan.visuals) {
      // Each comparison adds 0 or 1, so type 1 counts as hierarchy and types 7 and 11 as trees.
      hierarchy += v.type == 1;
      trees += v.type == 7 || v.type == 11;
    }
    std::fprintf(
        m.out,
        "mklevel: %s: version %d, %u visuals (%u objects, %u trees, %u hierarchy), "
        "%llu vertices in %zu blocks, %llu indices in %zu blocks, %u shader ids, %zu SWI blocks; "
        "level %llu B, level.geom %llu B, level.cform %llu B\n",
        opt.out_dir.c_str(), static_cast<int>(opt.version),
        static_cast<unsigned>(plan.visuals.size()), opt.objects, trees, hierarchy,
        static_cast<unsigned long long>(opt.vertices), plan.vblocks.size(),
        static_cast<unsigned long long>(plan.total_indices), plan.iblocks.size(), opt.shaders,
        plan.swi.size(), static_cast<unsigned long long>(sizes.level),
        static_cast<unsigned long long>(sizes.geom), static_cast<unsigned long long>(sizes.cform));
  }
  return morvane::tool::kClean;
}

}  // namespace

int main(int argc, char** argv) {
  morvane::mklevel::Options opt;
  morvane::tool::ToolSpec tool = kSpec;
  // The tool spec gets only a pointer to this text, so the string is static and stays valid until
  // the program ends.
  static const std::string footer = morvane::mklevel::LayoutHelp();
  tool.footer = footer.c_str();
  // Both lambdas capture the same opt: the first ties the parser to its fields, the second hands
  // the filled result to Generate.
  return morvane::tool::ToolMain(
      argc, argv, tool, [&](CLI::App& app) { morvane::mklevel::DefineOptions(app, opt); },
      [&](const morvane::tool::Messages& m) { return Generate(opt, m); });
}
