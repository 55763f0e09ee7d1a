#!/usr/bin/env bash
# Builds the model fuzz target (CMake preset "fuzz") and fuzzes for a bounded time from the
# committed corpus of converted models and the reproducers of fixed bugs. Any crash, sanitizer
# report, leak, timeout or out-of-memory fails the script; the input that caused it is left in
# build/fuzz/model-findings.
#
#   fuzz/model/run-model-fuzz.sh [SECONDS] [libFuzzer flags...]
#
#   SECONDS                 -max_total_time (default 60)
#   MORVANE_FUZZ_JOBS=N     parallel fuzzing processes (default: half the cores, at most 8)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
[ $# -gt 0 ] && shift

command -v clang++ >/dev/null || { echo "clang++ is needed: run fuzz/run-fuzz.sh once"; exit 1; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target morvane_model_fuzz model_fuzz_dict

build=build/fuzz
mkdir -p fuzz/model/regressions
source fuzz/fuzz-target.sh
fuzz_target "the model tools" "$build/fuzz/morvane_model_fuzz" "$build/fuzz/model/model.dict" \
  65536 "$seconds" "$build/model-corpus-work" "$build/model-findings" "$build/model-fuzz.log" \
  "$@" -- fuzz/model/corpus fuzz/model/regressions
