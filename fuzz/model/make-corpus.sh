#!/usr/bin/env bash
# Writes the model fuzz target's seed corpus into fuzz/model/corpus: levels made by mklevel in a
# few shapes, each converted by morvane in several modes, plus the bundled sample.
#
#   fuzz/model/make-corpus.sh [BIN]    BIN: the built programs (default build/release/bin)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/release/bin}
out=fuzz/model/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.ogf

shapes=(
  "small:--seed 2 --objects 6 --vertices 240 --shaders 3"
  "mixed:--seed 5 --objects 8 --vertices 400 --shaders 4 --decl mix --trees 30 --type2 50"
  "old:--seed 9 --objects 5 --vertices 200 --shaders 2 --level-version 12 --decl plain"
  "untextured:--seed 4 --objects 6 --vertices 300 --shaders 3 --untextured 50 --lmap 100"
)
for entry in "${shapes[@]}"; do
  name=${entry%%:*}
  # shellcheck disable=SC2086
  "$bin/mklevel" -q -o "$work/$name" ${entry#*:}
  for mode in 0 1 4 5 7; do
    (cd "$work/$name" && "$OLDPWD/$bin/morvane" "$mode" "$work/$name-$mode.ogf" >/dev/null </dev/null) || true
    [ -f "$work/$name-$mode.ogf" ] && cp "$work/$name-$mode.ogf" "$out/"
  done
done
for mode in 0 5; do
  (cd samples/demo && "$OLDPWD/$bin/morvane" "$mode" "$work/demo-$mode.ogf" >/dev/null </dev/null) || true
  [ -f "$work/demo-$mode.ogf" ] && cp "$work/demo-$mode.ogf" "$out/"
done
# A mode that changes nothing in a level gives the same model: keep one of each.
declare -A seen
for f in "$out"/*.ogf; do
  sum=$(md5sum < "$f")
  if [ -n "${seen[$sum]:-}" ]; then rm "$f"; else seen[$sum]=1; fi
done
ls -l "$out"
