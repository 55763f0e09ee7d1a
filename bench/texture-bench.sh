#!/usr/bin/env bash
# Benchmark of ogf2gltf --textures: the ten-million-vertex model with 300 textures of
# 1024 x 1024 DXT1, against its two parts measured in the same run: decoding and encoding each
# texture once on all cores (the same textures named by a small model), and the export without
# textures. Each with its peak resident memory, and the size of the encoded images.
#
# usage: bench/texture-bench.sh [options]
#   --bin DIR        the built programs (default build/release/bin)
#   --runs N         timed runs per measurement; the median is reported (default 3)
#   --where PLACE    shm (default) or disk: where the model, the textures and the outputs are
#   --markdown FILE  also write the results as a Markdown table to FILE
#
# The level is made as bench/run-bench.sh makes its large one (mklevel, 300 shader ids), then
# converted with `morvane 0`; the textures are written by mkdds for the names the model uses.
# Both are cached in bench/cache/ (ignored by git). Needs bash, coreutils, awk and /usr/bin/time
# (Debian "time").
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
bin="$root/build/release/bin"
runs=3
where="shm"
markdown=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --where) where="$2"; shift 2 ;;
    --markdown) markdown="$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "texture-bench: unknown option $1" >&2; exit 2 ;;
  esac
done

bin="$(realpath "$bin")"
for tool in mklevel morvane ogfinfo ogf2gltf mkdds; do
  if [[ ! -x "$bin/$tool" ]]; then
    echo "texture-bench: '$bin/$tool' is missing; build with: cmake --preset release && cmake --build --preset release" >&2
    exit 1
  fi
done
[[ -x /usr/bin/time ]] || { echo "texture-bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

# As bench/run-bench.sh's large level; the small one has the same shader table (same seed and
# shader count) on few vertices.
common="--seed 7 --shaders 300 --decl all --trees 5 --tree-instances 2 --type2 10 --lights 64 --crowns 256"
full_opts="--objects 30000 --vertices 10000000 $common"
small_opts="--objects 3000 --vertices 30000 $common"
side=1024

# make_model NAME OPTIONS: a converted model, cached in bench/cache/texture-NAME/out.ogf.
make_model() {
  local dir="$here/cache/texture-$1" opts="$2"
  if [[ ! -f "$dir/options" || "$(cat "$dir/options")" != "$opts" || ! -f "$dir/out.ogf" ]]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    # shellcheck disable=SC2086  # options are words on purpose
    "$bin/mklevel" -o "$dir" $opts >&2
    (cd "$dir" && "$bin/morvane" 0 out.ogf < /dev/null > /dev/null)
    echo "$opts" > "$dir/options"
  fi
  echo "$dir/out.ogf"
}
full_model=$(make_model full "$full_opts")
small_model=$(make_model small "$small_opts")

texture_names() {
  "$bin/ogfinfo" "$1" | awk '/^textures:/ { on = 1; next } on && /^  '"'"'/ {
      sub(/^  '"'"'/, ""); sub(/'"'"': [0-9]+ child(ren)?$/, ""); print }'
}
tex_cache="$here/cache/texture-dds"
names=$(texture_names "$full_model")
if [[ ! -f "$tex_cache/names" || "$(cat "$tex_cache/names")" != "$names" ]]; then
  rm -rf "$tex_cache"
  mkdir -p "$tex_cache"
  printf '%s\n' "$names" | "$bin/mkdds" --size "$side" "$tex_cache/dds" > /dev/null
  printf '%s\n' "$names" > "$tex_cache/names"
fi
texture_count=$(printf '%s\n' "$names" | wc -l)

work=""
cleanup() { [[ -n "$work" ]] && rm -rf "$work"; }
trap cleanup EXIT
if [[ "$where" == "shm" ]]; then
  work=$(mktemp -d /dev/shm/texture-bench.XXXXXX)
else
  work=$(mktemp -d "$here/cache/work.XXXXXX")
fi
cp "$full_model" "$work/full.ogf"
cp "$small_model" "$work/small.ogf"
cp -r "$tex_cache/dds" "$work/dds"

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed run; sets run_us and run_rss_kb. Status 2 (a texture not found) is still a run.
timed() {
  local t0 t1 status=0
  t0=$(now_ns)
  /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/out.txt" < /dev/null || status=$?
  t1=$(now_ns)
  if ((status != 0 && status != 2)); then
    echo "texture-bench: '$*' failed:" >&2
    cat "$work/out.txt" >&2
    exit 1
  fi
  run_us=$(((t1 - t0) / 1000))
  run_rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
}

results=()
# measure LABEL COMMAND...: the median of runs, the largest peak RSS; the writing line kept.
measure() {
  local label="$1" times=() rss=0 r
  shift
  timed "$@"  # warms the page cache
  for ((r = 0; r < runs; ++r)); do
    timed "$@"
    times+=("$run_us")
    ((run_rss_kb > rss)) && rss=$run_rss_kb
  done
  local m
  m=$(printf '%s\n' "${times[@]}" | median)
  results+=("$(awk -v l="$label" -v t="$m" -v r="$rss" 'BEGIN { printf "%s %.3f %.1f", l, t / 1e6, r / 1024 }')")
  echo "  ${results[-1]}" | awk '{ printf "  %-18s %8.3f s  peak RSS %8.1f MB\n", $1, $2, $3 }'
  grep '^writing' "$work/out.txt" | sed 's/^/      /'
}

threads=$(nproc)
echo "model: $(stat -c %s "$work/full.ogf") bytes ($full_opts); $texture_count textures of $side x $side DXT1 ($(du -sm "$work/dds" | cut -f1) MB); $threads cores; in $where; $runs runs (median)"
measure textures-only "$bin/ogf2gltf" "$work/small.ogf" "$work/small.glb" --textures "$work/dds"
measure geometry-only "$bin/ogf2gltf" "$work/full.ogf" "$work/plain.glb"
measure full "$bin/ogf2gltf" "$work/full.ogf" "$work/full.glb" --textures "$work/dds"
images_mb=$(awk -v a="$(stat -c %s "$work/full.glb")" -v b="$(stat -c %s "$work/plain.glb")" 'BEGIN { printf "%.1f", (a - b) / 1048576 }')
echo "encoded images in the GLB: $images_mb MB"
summary=$(printf '%s\n' "${results[@]}" | awk '{ t[$1] = $2 } END {
    printf "full / (textures-only + geometry-only) = %.2f; full / textures-only = %.2f", t["full"] / (t["textures-only"] + t["geometry-only"]), t["full"] / t["textures-only"] }')
echo "$summary"

if [[ -n "$markdown" ]]; then
  {
    echo "| run | median (s) | peak RSS (MB) |"
    echo "|---|---|---|"
    printf '%s\n' "${results[@]}" | awk '{ printf "| %s | %s | %s |\n", $1, $2, $3 }'
    echo
    echo "$summary; encoded images $images_mb MB."
  } > "$markdown"
  echo "results written to $markdown"
fi
