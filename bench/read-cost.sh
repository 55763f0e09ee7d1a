#!/usr/bin/env bash
# What reading the level files whole costs, against mapping them as the program once did: the
# file_read_bench micro-benchmark (16 MiB, 256 MiB and 1 GiB files in the page cache, every page
# looked at once), and morvane's own dump and conversion of a large generated level.
# usage: bench/read-cost.sh      (builds the bench preset)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target file_read_bench morvane mklevel >/dev/null
build/bench/bench/file_read_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
level="$(mktemp -d)"
trap 'rm -rf "$level"' EXIT
build/bench/bin/mklevel -q -o "$level" --seed 3 --objects 3000 --vertices 5M
du -sh "$level"/level*
for mode in 8 1; do
  best=""
  for run in 1 2 3; do
    start=$(date +%s%N)
    (cd "$level" && "$root/build/bench/bin/morvane" "$mode" /dev/null >/dev/null </dev/null) || true
    t=$(($(date +%s%N) - start))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "morvane $mode: best of 3 $((best / 1000000)) ms"
done
