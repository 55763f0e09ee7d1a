#!/usr/bin/env bash
# End-to-end benchmark: times morvane on a large synthetic level against the I/O floor of the
# same machine, measured in the same run and interleaved with the program's runs.
#
# usage: bench/run-bench.sh [options]
#   --morvane PATH   the program (default build/release/bin/morvane)
#   --mklevel PATH   the level generator (default build/release/bin/mklevel)
#   --runs N         timed runs per measurement; the median is reported (default 5)
#   --modes "LIST"   modes to time (default "8 0 4 1")
#   --where "LIST"   disk, shm or both (default "disk shm")
#   --no-tenth       skip the level of one tenth the size
#   --markdown FILE  also write the results as a Markdown table to FILE
#
# The levels are generated once and cached in bench/cache/ (ignored by git); they are made
# again when the generator's options below change. Needs bash, coreutils, dd and /usr/bin/time
# (Debian package "time", installed here when missing and running as root).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
morvane=""
mklevel="$root/build/release/bin/mklevel"
runs=5
modes="8 0 4 1"
where="disk shm"
tenth=1
markdown=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    --morvane) morvane="$2"; shift 2 ;;
    --mklevel) mklevel="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --modes) modes="$2"; shift 2 ;;
    --where) where="$2"; shift 2 ;;
    --no-tenth) tenth=0; shift ;;
    --markdown) markdown="$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "run-bench: unknown option $1" >&2; exit 2 ;;
  esac
done

if [[ -z "$morvane" ]]; then
  morvane="$root/build/release/bin/morvane"
fi
morvane="$(realpath "$morvane" 2>/dev/null || echo "$morvane")"
mklevel="$(realpath "$mklevel" 2>/dev/null || echo "$mklevel")"
for tool in "$morvane" "$mklevel"; do
  if [[ ! -x "$tool" ]]; then
    echo "run-bench: '$tool' is missing; build with: cmake --preset release && cmake --build --preset release" >&2
    exit 1
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    apt-get install -y -qq time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
  fi
  [[ -x /usr/bin/time ]] || { echo "run-bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
fi

# The large level: 30000 objects and ten million vertices, and the same shape at one tenth.
common="--seed 7 --shaders 300 --decl all --trees 5 --tree-instances 2 --type2 10 --lights 64 --crowns 256"
full_opts="--objects 30000 --vertices 10000000 $common"
tenth_opts="--objects 3000 --vertices 1000000 $common"

cache="$here/cache"
mkdir -p "$cache"

# Generates into bench/cache/NAME unless the cached level was made with the same options.
level_dir() {
  local opts="$2" dir="$cache/$1"
  if [[ ! -f "$dir/options" || "$(cat "$dir/options")" != "$opts" || ! -f "$dir/level" ]]; then
    rm -rf "$dir"
    # shellcheck disable=SC2086  # options are words on purpose
    "$mklevel" -o "$dir" $opts >&2
    echo "$opts" > "$dir/options"
  fi
  echo "$dir"
}

shm_root=""
cleanup() { [[ -n "$shm_root" ]] && rm -rf "$shm_root"; }
trap cleanup EXIT

now_ns() { date +%s%N; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

inputs_of() {
  local dir="$1"
  local files=("$dir/level")
  [[ -f "$dir/level.geom" ]] && files+=("$dir/level.geom")
  [[ -f "$dir/level.cform" ]] && files+=("$dir/level.cform")
  printf '%s\n' "${files[@]}"
}

# The floor as a careful program would do the same I/O: read every input once, then write a
# file of the output's size under a temporary name and rename it over the previous one.
# Sets floor_us.
floor_once() {
  local dir="$1" out_bytes="$2" work="$3"
  local t0 t1 files
  mapfile -t files < <(inputs_of "$dir")
  t0=$(now_ns)
  cat "${files[@]}" > /dev/null
  if [[ "$out_bytes" -gt 0 ]]; then
    dd if=/dev/zero of="$work/floor.tmp" bs=1M count=$(((out_bytes + 1048575) / 1048576)) status=none
    mv -f "$work/floor.tmp" "$work/floor.out"
  fi
  t1=$(now_ns)
  floor_us=$(((t1 - t0) / 1000))
}

# One run of the program, standard input closed so that no warning waits for a key.
# Sets run_us and run_rss_kb.
program_once() {
  local dir="$1" mode="$2" work="$3"
  local t0 t1
  local args=("$mode")
  if [[ "$mode" -lt 8 ]]; then args+=("$work/out.ogf"); fi
  t0=$(now_ns)
  if ! (cd "$dir" && /usr/bin/time -v -o "$work/time.txt" "$morvane" "${args[@]}" > /dev/null < /dev/null); then
    echo "run-bench: morvane ${args[*]} failed in $dir" >&2
    exit 1
  fi
  t1=$(now_ns)
  run_us=$(((t1 - t0) / 1000))
  run_rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
}

bytes_of() {
  local total=0 f
  while read -r f; do total=$((total + $(stat -c %s "$f"))); done < <(inputs_of "$1")
  echo "$total"
}

results=()  # lines: where size mode median_s floor_s ratio rss_mb limit_mb out_mb

measure_level() {
  local place="$1" size="$2" dir="$3" work="$4"
  local in_bytes vertices mode
  in_bytes=$(bytes_of "$dir")
  vertices=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "--vertices") print $(i + 1) }' "$dir/options")
  for mode in $modes; do
    local out_bytes=0 per_vertex=24
    # A first run warms the page cache and tells the output's size.
    program_once "$dir" "$mode" "$work"
    if [[ "$mode" -lt 8 ]]; then out_bytes=$(stat -c %s "$work/out.ogf"); fi
    floor_once "$dir" "$out_bytes" "$work"
    local ptimes=() ftimes=() rss_max=0 r
    for ((r = 0; r < runs; ++r)); do
      floor_once "$dir" "$out_bytes" "$work"
      ftimes+=("$floor_us")
      program_once "$dir" "$mode" "$work"
      ptimes+=("$run_us")
      if ((run_rss_kb > rss_max)); then rss_max=$run_rss_kb; fi
    done
    local pm fm line
    pm=$(printf '%s\n' "${ptimes[@]}" | median)
    fm=$(printf '%s\n' "${ftimes[@]}" | median)
    line=$(awk -v w="$place" -v s="$size" -v m="$mode" -v p="$pm" -v f="$fm" -v rss="$rss_max" \
      -v in_b="$in_bytes" -v verts="$vertices" -v pv="$per_vertex" -v ob="$out_bytes" 'BEGIN {
        limit = (in_b + pv * verts) / 1048576
        printf "%s %s %s %.3f %.3f %.2f %.1f %.1f %.1f\n", w, s, m, p / 1e6, f / 1e6, p / f, rss / 1024, limit, ob / 1048576 }')
    results+=("$line")
    echo "$line" | awk '{ printf "  %-4s %-5s mode %-2s  %7.3f s  floor %7.3f s  ratio %5.2f  peak RSS %7.1f MB (limit %7.1f MB)  output %7.1f MB\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }'
  done
}

echo "morvane: $morvane"
echo "mklevel: $mklevel"
echo "runs per measurement: $runs (median reported); modes: $modes"
sizes=("full")
[[ $tenth -eq 1 ]] && sizes+=("tenth")

for place in $where; do
  for size in "${sizes[@]}"; do
    if [[ "$size" == "full" ]]; then opts="$full_opts"; else opts="$tenth_opts"; fi
    dir=$(level_dir "level-$size" "$opts")
    if [[ "$place" == "shm" ]]; then
      [[ -n "$shm_root" ]] || shm_root=$(mktemp -d /dev/shm/morvane-bench.XXXXXX)
      rm -rf "${shm_root:?}/$size"
      cp -r "$dir" "$shm_root/$size"
      dir="$shm_root/$size"
      work="$shm_root/work-$size"
    else
      work="$cache/work-$size"
    fi
    mkdir -p "$work"
    echo "== $place, $size level: $(bytes_of "$dir") input bytes, $(cat "$dir/options")"
    measure_level "$place" "$size" "$dir" "$work"
    rm -rf "$work"
    [[ "$place" == "shm" ]] && rm -rf "$dir"
  done
done

# Cost against size: the full level's time over the tenth's, 10 when linear.
scale_lines=()
if [[ $tenth -eq 1 ]]; then
  echo "== scaling: time of the full level / time of the tenth (10 when linear)"
  for place in $where; do
    for mode in $modes; do
      full=$(printf '%s\n' "${results[@]}" | awk -v w="$place" -v m="$mode" '$1 == w && $2 == "full" && $3 == m { print $4 }')
      part=$(printf '%s\n' "${results[@]}" | awk -v w="$place" -v m="$mode" '$1 == w && $2 == "tenth" && $3 == m { print $4 }')
      line=$(awk -v w="$place" -v m="$mode" -v a="$full" -v b="$part" 'BEGIN { printf "%s %s %.2f", w, m, (b > 0 ? a / b : 0) }')
      scale_lines+=("$line")
      echo "$line" | awk '{ printf "  %-4s mode %-2s  %5.2f\n", $1, $2, $3 }'
    done
  done
fi

if [[ -n "$markdown" ]]; then
  {
    echo "| where | level | mode | median (s) | floor (s) | ratio | peak RSS (MB) | RSS limit (MB) | output (MB) |"
    echo "|---|---|---|---|---|---|---|---|---|"
    printf '%s\n' "${results[@]}" | awk '{ printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }'
    if [[ ${#scale_lines[@]} -gt 0 ]]; then
      echo
      echo "| where | mode | full / tenth |"
      echo "|---|---|---|"
      printf '%s\n' "${scale_lines[@]}" | awk '{ printf "| %s | %s | %s |\n", $1, $2, $3 }'
    fi
  } > "$markdown"
  echo "results written to $markdown"
fi
