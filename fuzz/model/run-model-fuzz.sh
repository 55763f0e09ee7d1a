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
work=$build/model-corpus-work
findings=$build/model-findings
mkdir -p "$work" fuzz/model/regressions
rm -rf "$findings"
mkdir -p "$findings"

cores=$(nproc)
jobs=${MORVANE_FUZZ_JOBS:-$(( cores / 2 > 8 ? 8 : (cores / 2 < 1 ? 1 : cores / 2) ))}
flags=(
  -max_total_time="$seconds"
  -timeout=10
  -rss_limit_mb=2048
  -max_len=65536
  -dict="$build/fuzz/model/model.dict"
  -artifact_prefix="$findings/"
  -print_final_stats=1
)
if [ "$jobs" -gt 1 ]; then flags+=(-fork="$jobs"); fi

echo "fuzzing the model tools for ${seconds}s with $jobs process(es)"
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/fuzz/morvane_model_fuzz" "${flags[@]}" "$@" "$work" fuzz/model/corpus \
  fuzz/model/regressions > "$build/model-fuzz.log" 2>&1 || status=$?
tail -n 20 "$build/model-fuzz.log"

found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "MODEL FUZZING FOUND A PROBLEM (status $status); inputs in $findings:"
  find "$findings" -type f
  exit 1
fi
echo "model fuzzing: no findings"
