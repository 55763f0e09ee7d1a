#!/usr/bin/env bash
# Writes what the program prints, returns and writes for the sample level in every mode 0 to 15,
# as the expected outputs of sample_modes_test. Run it only when a change to those outputs is
# meant, and say why in the commit.
# usage: tests/app/expected/make-expected.sh [path/to/morvane]   (default: build/release/bin/morvane)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
morvane="$(realpath "${1:-$root/build/release/bin/morvane}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for mode in $(seq 0 15); do
  rm -rf "$work/level" && mkdir "$work/level"
  cp "$root"/samples/demo/level* "$work/level/"
  status=0
  (cd "$work/level" && "$morvane" "$mode" out.ogf </dev/null >"$here/demo/$mode.trace") || status=$?
  echo "$status" >"$here/demo/$mode.status"
  rm -f "$here/demo/$mode.ogf"
  if [[ -f "$work/level/out.ogf" ]]; then cp "$work/level/out.ogf" "$here/demo/$mode.ogf"; fi
done
