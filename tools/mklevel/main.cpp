// mklevel: writes a synthetic level for tests, samples and benchmarks.
#include <cstdio>
#include <string>
#include <vector>

#include "level_plan.h"
#include "level_writer.h"
#include "options.h"

int main(int argc, char** argv) {
  using namespace morvane::mklevel;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options opt;
  std::string error;
  switch (ParseOptions(args, opt, error)) {
    case ParseResult::kHelp:
      std::fputs(Usage().c_str(), stdout);
      return 0;
    case ParseResult::kError:
      std::fprintf(stderr, "mklevel: %s\n%s", error.c_str(), Usage().c_str());
      return 2;
    case ParseResult::kRun:
      break;
  }
  Plan plan;
  WrittenSizes sizes;
  if (!MakePlan(opt, plan, error) || !WriteLevel(plan, sizes, error)) {
    std::fprintf(stderr, "mklevel: %s\n", error.c_str());
    return 1;
  }
  if (!opt.quiet) {
    uint32_t hierarchy = 0, trees = 0;
    for (const Visual& v : plan.visuals) {
      hierarchy += v.type == 1;
      trees += v.type == 7 || v.type == 11;
    }
    std::printf(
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
  return 0;
}
