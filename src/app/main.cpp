#include <memory>

#include "app/driver.h"

int main(int argc, char** argv) {
  morvane::RunRequest request;
  for (int i = 1; i < argc; ++i) request.args.emplace_back(argv[i]);
  // The model holds large fixed tables: keep it off the stack.
  auto model = std::make_unique<morvane::LevelModel>();
  int status = morvane::Run(*model, request);
  std::fflush(stdout);
  return status;
}
