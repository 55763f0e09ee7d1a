#!/usr/bin/env bash
# A small batch for the demo: the bundled sample, the split sample, and two copies of the sample
# made to go wrong in the two ways a level does (level.geom cut short: warnings; level.geom
# missing: failed). Converts them with morvane-batch into build/demo/batch, with a picture of
# each model, run from build/demo with relative folders, so that the report names no local path.
# Builds what it needs in the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target morvane-batch ogf2png sample_split >/dev/null
levels=build/demo/levels
rm -rf "$levels"
mkdir -p "$levels"/{demo,split,damaged,no-geom}
cp samples/demo/level samples/demo/level.geom samples/demo/level.cform "$levels/demo/"
cp build/release/samples/split/level build/release/samples/split/level.geom \
   build/release/samples/split/level.cform "$levels/split/"
cp "$levels"/demo/level* "$levels/damaged/"
truncate -s 31230 "$levels/damaged/level.geom"  # the last chunk cut short
cp "$levels/demo/level" "$levels/demo/level.cform" "$levels/no-geom/"
status=0
(cd build/demo && ../release/bin/morvane-batch --preview levels batch) || status=$?
echo "morvane-batch ended with status $status (1: the copy without level.geom failed, as it should)"
echo "report page: build/demo/batch/report.html"
[ "$status" -eq 1 ]
