#!/usr/bin/env bash
# Builds everything and runs the whole test suite (release build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --workflow --preset release
