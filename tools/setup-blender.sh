#!/usr/bin/env bash
# Installs Blender, headless, for the test that imports a textured export with Blender's own glTF
# importer, when it is missing: apart from tools/setup.sh because it is large, and only the CI
# and that one test need it. Its importer needs numpy (Debian python3-numpy).
set -euo pipefail
need=()
command -v blender >/dev/null || need+=(blender)
python3 -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
