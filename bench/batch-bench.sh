#!/usr/bin/env bash
# Throughput of morvane-batch: 64 copies of a one-million-vertex level converted with -j equal to
# the cores, against the floor of reading every input and writing every output on the same
# machine, measured in the same run and interleaved with the batch's runs.
#
# usage: bench/batch-bench.sh [options]
#   --bin DIR        the built programs (default build/release/bin: morvane-batch, morvane, mklevel)
#   --copies N       copies of the level (default 64)
#   --jobs N         morvane-batch -j (default: the number of cores)
#   --mode N         conversion mode (default 1, morvane-batch's own default)
#   --runs N         timed runs of each; the median is reported (default 3)
#   --where PLACE    shm (a RAM-backed folder, default) or disk (bench/cache/)
#   --extra "OPTS"   more morvane-batch options, e.g. "--glb --preview" (default none)
#   --markdown FILE  also write the figures as a Markdown table to FILE
#
# Two floors: one process reading all inputs (cat) and then writing files of the outputs' sizes
# (dd, under a temporary name renamed into place, as the programs do), and the same I/O split
# into one process per level, run --jobs at a time (xargs -P). For what the batch itself costs,
# the same morvane runs are also started by xargs -P. The level is generated once and cached in
# bench/cache/ (ignored by git). Needs bash, coreutils, findutils and /usr/bin/time.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
bin="$root/build/release/bin"
copies=64
jobs="$(nproc)"
mode=1
runs=3
where=shm
extra=""
markdown=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --copies) copies="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --mode) mode="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --where) where="$2"; shift 2 ;;
    --extra) extra="$2"; shift 2 ;;
    --markdown) markdown="$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "batch-bench: unknown option $1" >&2; exit 2 ;;
  esac
done

bin="$(realpath "$bin")"
for tool in morvane-batch morvane mklevel; do
  if [[ ! -x "$bin/$tool" ]]; then
    echo "batch-bench: '$bin/$tool' is missing; build with: cmake --preset release && cmake --build --preset release" >&2
    exit 1
  fi
done
[[ -x /usr/bin/time ]] || { echo "batch-bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

# The level: the shape of bench/run-bench.sh's, at one million vertices.
opts="--objects 3000 --vertices 1000000 --seed 7 --shaders 300 --decl mix --trees 5 --tree-instances 2 --type2 10 --lights 64 --crowns 256"
cache="$here/cache"
level="$cache/batch-level"
mkdir -p "$cache"
if [[ ! -f "$level/options" || "$(cat "$level/options")" != "$opts" || ! -f "$level/level" ]]; then
  rm -rf "$level"
  # shellcheck disable=SC2086  # options are words on purpose
  "$bin/mklevel" -q -o "$level" $opts
  echo "$opts" > "$level/options"
fi

case "$where" in
  shm) work="$(mktemp -d /dev/shm/morvane-batch-bench.XXXXXX)" ;;
  disk) work="$(mktemp -d "$cache/batch-work.XXXXXX")" ;;
  *) echo "batch-bench: --where is shm or disk" >&2; exit 2 ;;
esac
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# Real copies, not links: each level's bytes are read on their own, as in a game's folders.
levels="$work/levels"
for ((k = 0; k < copies; ++k)); do
  d="$levels/$(printf 'l%03d' "$k")"
  mkdir -p "$d"
  cp "$level/level" "$level/level.geom" "$level/level.cform" "$d/"
done
out="$work/out"
floor_dir="$work/floor"
mkdir -p "$floor_dir"

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# shellcheck disable=SC2206  # extra options are words on purpose
batch_cmd=("$bin/morvane-batch" -q -m "$mode" -j "$jobs" $extra "$levels" "$out")

# A first run warms the page cache and tells the outputs' sizes.
"${batch_cmd[@]}" < /dev/null || { s=$?; [[ $s -eq 2 ]] || { echo "batch-bench: morvane-batch failed ($s)" >&2; exit 1; }; }
mapfile -t inputs < <(find "$levels" -type f | sort)
mapfile -t out_sizes < <(find "$out" -type f -printf '%s\n')
in_bytes=$(find "$levels" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }')
out_bytes=$(printf '%s\n' "${out_sizes[@]}" | awk '{ s += $1 } END { printf "%.0f\n", s }')

# One process: read everything, then write everything.
floor_serial() {
  cat "${inputs[@]}" > /dev/null
  local k=0 size
  for size in "${out_sizes[@]}"; do
    dd if=/dev/zero of="$floor_dir/$k.tmp" bs=1M count="$size" iflag=count_bytes status=none
    mv -f "$floor_dir/$k.tmp" "$floor_dir/$k"
    k=$((k + 1))
  done
}

# One process per level, --jobs at a time: its inputs read, files of its outputs' sizes written.
per_level_sizes="$work/per-level"
: > "$per_level_sizes"
for d in "$levels"/*; do
  name="$(basename "$d")"
  sizes=$(find "$out" -maxdepth 1 -type f -name "$name.*" -printf '%s\n' | paste -sd ' ')
  echo "$name $sizes" >> "$per_level_sizes"
done
floor_parallel() {
  LEVELS="$levels" FLOOR="$floor_dir" xargs -P "$jobs" -L 1 bash -c '
    name="$0"; shift
    cat "$LEVELS/$name"/level* > /dev/null
    k=0
    for size in "$@"; do
      dd if=/dev/zero of="$FLOOR/$name.$k.tmp" bs=1M count="$size" iflag=count_bytes status=none
      mv -f "$FLOOR/$name.$k.tmp" "$FLOOR/$name.$k"
      k=$((k + 1))
    done' < "$per_level_sizes"
}

# The same morvane runs started by xargs -P instead: what the batch itself adds.
direct_dir="$work/direct"
direct() {
  mkdir -p "$direct_dir"
  ls "$levels" | LEVELS="$levels" DIRECT="$direct_dir" MORVANE="$bin/morvane" MODE="$mode" \
    xargs -P "$jobs" -I{} sh -c 'cd "$LEVELS/{}" && "$MORVANE" "$MODE" "$DIRECT/{}.ogf" > "$DIRECT/{}.log" < /dev/null; [ $? -ne 1 ]'
}

floor_serial
floor_parallel
rm -f "$floor_dir"/*

echo "morvane-batch: ${batch_cmd[*]}"
echo "levels: $copies copies of $(cat "$level/options")"
echo "input $((in_bytes / 1048576)) MiB, output $((out_bytes / 1048576)) MiB, in $where; $runs runs each, medians"
# Only one set of outputs exists at a time, so that the RAM-backed folder holds the inputs and
# one batch's outputs; every run writes into an empty folder, as a first conversion does.
# Each measurement starts after sync, so that none pays for the write-back of the one before.
bt=() ft=() pt=() dt=() cpu=()
for ((r = 0; r < runs; ++r)); do
  rm -rf "$out"
  sync
  t0=$(now_ns); floor_serial; t1=$(now_ns)
  ft+=("$(((t1 - t0) / 1000))")
  rm -f "$floor_dir"/*
  sync
  t0=$(now_ns); floor_parallel; t1=$(now_ns)
  pt+=("$(((t1 - t0) / 1000))")
  rm -f "$floor_dir"/*
  sync
  t0=$(now_ns); direct; t1=$(now_ns)
  dt+=("$(((t1 - t0) / 1000))")
  rm -rf "$direct_dir"
  sync
  t0=$(now_ns)
  /usr/bin/time -f '%U %S' -o "$work/time.txt" "${batch_cmd[@]}" < /dev/null || true
  t1=$(now_ns)
  bt+=("$(((t1 - t0) / 1000))")
  cpu+=("$(awk '{ print $1 + $2 }' "$work/time.txt")")
done
b=$(printf '%s\n' "${bt[@]}" | median)
f=$(printf '%s\n' "${ft[@]}" | median)
p=$(printf '%s\n' "${pt[@]}" | median)
d=$(printf '%s\n' "${dt[@]}" | median)
c=$(printf '%s\n' "${cpu[@]}" | median)
line=$(awk -v b="$b" -v f="$f" -v p="$p" -v d="$d" -v c="$c" -v n="$copies" 'BEGIN {
  printf "%.3f %.3f %.3f %.3f %.2f %.2f %.2f %.1f %.3f", b / 1e6, f / 1e6, p / 1e6, d / 1e6, b / f, b / p, b / d, c, c / n }')
read -r bs fs ps ds rf rp rd cs per <<< "$line"
echo "  batch             $bs s  (CPU $cs s in all, $per s a level)"
echo "  serial floor      $fs s  batch / floor $rf  (target: at most 1.5)"
echo "  parallel floor    $ps s  batch / floor $rp"
echo "  morvane by xargs  $ds s  batch / xargs $rd"
if [[ -n "$markdown" ]]; then
  {
    echo "| levels | jobs | mode | input (MiB) | output (MiB) | batch (s) | CPU (s) | serial floor (s) | batch / serial floor | parallel floor (s) | batch / parallel floor | morvane by xargs (s) | batch / xargs |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
    echo "| $copies | $jobs | $mode | $((in_bytes / 1048576)) | $((out_bytes / 1048576)) | $bs | $cs | $fs | $rf | $ps | $rp | $ds | $rd |"
  } > "$markdown"
  echo "results written to $markdown"
fi
