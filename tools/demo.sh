#!/usr/bin/env bash
# Builds the program and converts the bundled sample level (normal conversion with lightmaps).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target morvane
mkdir -p build/demo
(cd samples/demo && ../../build/release/bin/morvane 4 ../../build/demo/demo.ogf) | tr '\r' '\n'
echo "model written to build/demo/demo.ogf"
# Many levels at once: a small batch and its report page.
bash tools/demo-batch.sh
cat <<'NEXT'

Next, inspect the model and export it for any glTF viewer:
  cmake --build --preset release --target ogfinfo ogf2gltf
  build/release/bin/ogfinfo --check build/demo/demo.ogf
  build/release/bin/ogf2gltf build/demo/demo.ogf build/demo/demo.glb
NEXT
