#!/usr/bin/env bash
# Builds the fuzz target (CMake preset "fuzz") and fuzzes for a bounded time, starting from the
# committed corpus and the reproducers of fixed bugs. Any crash, sanitizer report, leak, timeout
# or out-of-memory fails the script; the input that caused it is left in build/fuzz/findings.
#
#   fuzz/run-fuzz.sh [SECONDS] [libFuzzer flags...]
#
#   SECONDS                 -max_total_time (default 120)
#   MORVANE_FUZZ_JOBS=N     parallel fuzzing processes (default: half the cores, at most 8)
#   MORVANE_FUZZ_KEEP=DIR   keep the inputs found in DIR instead of a scratch folder
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
[ $# -gt 0 ] && shift

# clang with libFuzzer's runtime; installed when missing.
fuzzer_lib() { clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null; }
if ! command -v clang++ >/dev/null || [ ! -f "$(fuzzer_lib)" ]; then
  echo "installing clang and its libFuzzer runtime"
  apt-get update -qq && apt-get install -y -qq clang
  major=$(clang++ -dumpversion | cut -d. -f1)
  [ -f "$(fuzzer_lib)" ] || apt-get install -y -qq "libclang-rt-${major}-dev"
fi
command -v cmake >/dev/null && command -v ninja >/dev/null || bash tools/setup.sh

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target morvane_fuzz

build=build/fuzz
source fuzz/fuzz-target.sh
fuzz_target levels "$build/fuzz/morvane_fuzz" fuzz/morvane.dict 40000 "$seconds" \
  "${MORVANE_FUZZ_KEEP:-$build/corpus-work}" "$build/findings" "$build/fuzz.log" "$@" -- \
  fuzz/corpus fuzz/regressions
