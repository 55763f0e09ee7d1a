#!/usr/bin/env bash
# Benchmark of the model tools on a large model: ogfinfo --check and ogf2gltf against their I/O
# floors measured in the same run (interleaved), ogf2png on one core, with peak resident memory.
#
# usage: bench/model-tools-bench.sh [options]
#   --bin DIR        the built programs (default build/release/bin)
#   --before DIR     also time the tools in DIR (an earlier build) the same way
#   --runs N         timed runs per measurement; the median is reported (default 5)
#   --where PLACE    shm (default) or disk: where the model and the outputs are
#   --markdown FILE  also write the results as a Markdown table to FILE
#
# The model (ten million vertices, 30000 objects, a mix of vertex declarations) is made once
# with mklevel and morvane 0 and cached in bench/cache/ (ignored by git). Needs bash, coreutils,
# dd, /usr/bin/time (Debian "time") and, for the one-core run, taskset (util-linux).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
bin="$root/build/release/bin"
before=""
runs=5
where="shm"
markdown=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --before) before="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --where) where="$2"; shift 2 ;;
    --markdown) markdown="$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "model-tools-bench: unknown option $1" >&2; exit 2 ;;
  esac
done

bin="$(realpath "$bin")"
for tool in mklevel morvane ogfinfo ogf2gltf ogf2png; do
  if [[ ! -x "$bin/$tool" ]]; then
    echo "model-tools-bench: '$bin/$tool' is missing; build with: cmake --preset release && cmake --build --preset release" >&2
    exit 1
  fi
done
[[ -x /usr/bin/time ]] || { echo "model-tools-bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

opts="--objects 30000 --vertices 10000000 --decl mix"
cache="$here/cache/model-tools"
if [[ ! -f "$cache/options" || "$(cat "$cache/options")" != "$opts" || ! -f "$cache/out.ogf" ]]; then
  rm -rf "$cache"
  mkdir -p "$cache"
  # shellcheck disable=SC2086  # options are words on purpose
  "$bin/mklevel" -o "$cache" $opts >&2
  (cd "$cache" && "$bin/morvane" 0 out.ogf < /dev/null > /dev/null)
  echo "$opts" > "$cache/options"
fi

work=""
cleanup() { [[ -n "$work" ]] && rm -rf "$work"; }
trap cleanup EXIT
if [[ "$where" == "shm" ]]; then
  work=$(mktemp -d /dev/shm/model-tools-bench.XXXXXX)
else
  work=$(mktemp -d "$here/cache/work.XXXXXX")
fi
cp "$cache/out.ogf" "$work/model.ogf"
model="$work/model.ogf"
model_bytes=$(stat -c %s "$model")

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed run of a command; sets run_us and run_rss_kb.
timed() {
  local t0 t1
  t0=$(now_ns)
  if ! /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null < /dev/null; then
    # ogfinfo --check says 1 for a model with problems; the model made here has none.
    echo "model-tools-bench: '$*' failed" >&2
    exit 1
  fi
  t1=$(now_ns)
  run_us=$(((t1 - t0) / 1000))
  run_rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
}

# The floors: reading the model, and that plus writing a file of the output's size under a
# temporary name moved over the previous one, as the tools do.
read_floor() { timed cat "$model"; }
write_floor() {
  local bytes="$1" t0 t1
  t0=$(now_ns)
  cat "$model" > /dev/null
  dd if=/dev/zero of="$work/floor.tmp" bs=1M count=$(((bytes + 1048575) / 1048576)) status=none
  mv -f "$work/floor.tmp" "$work/floor.out"
  t1=$(now_ns)
  run_us=$(((t1 - t0) / 1000))
}

results=()  # lines: label median_s floor_s ratio rss_mb limit_mb

# measure LABEL FLOOR LIMIT_MB COMMAND...: the command and its floor in turn, runs times each.
measure() {
  local label="$1" floor="$2" limit_mb="$3"
  shift 3
  local ptimes=() ftimes=() rss_max=0 r
  timed "$@"  # warms the page cache and the output's place
  for ((r = 0; r < runs; ++r)); do
    if [[ "$floor" != "none" ]]; then
      $floor
      ftimes+=("$run_us")
    fi
    timed "$@"
    ptimes+=("$run_us")
    if ((run_rss_kb > rss_max)); then rss_max=$run_rss_kb; fi
  done
  local pm fm=0 line
  pm=$(printf '%s\n' "${ptimes[@]}" | median)
  [[ "$floor" != "none" ]] && fm=$(printf '%s\n' "${ftimes[@]}" | median)
  line=$(awk -v l="$label" -v p="$pm" -v f="$fm" -v rss="$rss_max" -v lim="$limit_mb" 'BEGIN {
      printf "%s %.3f %.3f %s %.1f %.1f\n", l, p / 1e6, f / 1e6, (f > 0 ? sprintf("%.2f", p / f) : "-"), rss / 1024, lim }')
  results+=("$line")
  echo "$line" | awk '{ printf "  %-22s %7.3f s  floor %7.3f s  ratio %5s  peak RSS %7.1f MB (limit %7.1f MB)\n", $1, $2, $3, $4, $5, $6 }'
}

model_mb=$(awk -v b="$model_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
"$bin/ogf2gltf" "$model" "$work/probe.glb" > /dev/null
glb_bytes=$(stat -c %s "$work/probe.glb")
rm -f "$work/probe.glb"
echo "model: $model_bytes bytes ($opts) in $where; GLB $glb_bytes bytes; runs per measurement: $runs (median)"
gltf_floor() { write_floor "$glb_bytes"; }
one_core=()
command -v taskset > /dev/null && one_core=(taskset -c 0)

for set in new before; do
  dir="$bin"
  if [[ "$set" == "before" ]]; then
    [[ -n "$before" ]] || continue
    dir="$(realpath "$before")"
  fi
  echo "== $set: $dir"
  measure "$set:ogfinfo--check" read_floor "$(awk -v m="$model_mb" 'BEGIN { print m + 32 }')" \
    "$dir/ogfinfo" --check "$model"
  measure "$set:ogf2gltf" gltf_floor "$(awk -v m="$model_mb" 'BEGIN { print m + 64 }')" \
    "$dir/ogf2gltf" "$model" "$work/out.glb"
  if [[ -x "$dir/ogf2png" ]]; then
    # One core, as in a batch that runs one picture a core; 512 x 512 (the image: 1.8 MB).
    for view in top iso; do
      measure "$set:ogf2png-$view-1core" none "$(awk -v m="$model_mb" 'BEGIN { print m + 1.8 }')" \
        env MORVANE_THREADS=1 "${one_core[@]}" "$dir/ogf2png" "$model" "$work/out.png" --view "$view"
    done
  fi
done

if [[ -n "$markdown" ]]; then
  {
    echo "| tool | median (s) | floor (s) | ratio | peak RSS (MB) | RSS limit (MB) |"
    echo "|---|---|---|---|---|---|"
    printf '%s\n' "${results[@]}" | awk '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, ($3 > 0 ? $3 : "-"), $4, $5, $6 }'
  } > "$markdown"
  echo "results written to $markdown"
fi
