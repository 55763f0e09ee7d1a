#!/usr/bin/env bash
# Regenerates the committed sample level samples/demo from samples/demo.args.
# usage: samples/make-samples.sh [path/to/mklevel]   (default: build/release/bin/mklevel)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
mklevel="${1:-$root/build/release/bin/mklevel}"
if [[ ! -x "$mklevel" ]]; then
  echo "make-samples: no mklevel at '$mklevel'; build it (cmake --preset release && cmake --build --preset release) or pass its path" >&2
  exit 1
fi
# shellcheck disable=SC2046  # the options file is split into words on purpose
"$mklevel" -o "$here/demo" $(cat "$here/demo.args")
