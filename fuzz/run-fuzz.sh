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
work=${MORVANE_FUZZ_KEEP:-$build/corpus-work}
findings=$build/findings
mkdir -p "$work"
rm -rf "$findings"
mkdir -p "$findings"

cores=$(nproc)
jobs=${MORVANE_FUZZ_JOBS:-$(( cores / 2 > 8 ? 8 : (cores / 2 < 1 ? 1 : cores / 2) ))}

flags=(
  -max_total_time="$seconds"
  -timeout=10
  -rss_limit_mb=2048
  -max_len=40000
  -dict=fuzz/morvane.dict
  -artifact_prefix="$findings/"
  -print_final_stats=1
)
if [ "$jobs" -gt 1 ]; then flags+=(-fork="$jobs"); fi

echo "fuzzing for ${seconds}s with $jobs process(es); new inputs go to $work"
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/fuzz/morvane_fuzz" "${flags[@]}" "$@" "$work" fuzz/corpus fuzz/regressions \
  > "$build/fuzz.log" 2>&1 || status=$?
tail -n 25 "$build/fuzz.log"

# Slow units (over 10 s) are only kept; crashes, leaks, timeouts and running out of memory fail.
found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "FUZZING FOUND A PROBLEM (status $status); inputs in $findings:"
  find "$findings" -type f
  exit 1
fi
echo "fuzzing: no findings"
