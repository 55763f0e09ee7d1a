#!/usr/bin/env bash
# Installs what the build needs beyond a stock compiler, CMake and GoogleTest, when it is missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v valgrind >/dev/null || need+=(valgrind)
command -v clang-format >/dev/null || need+=(clang-format)
command -v pkg-config >/dev/null || need+=(pkg-config)
# The picture tool writes and its tests read PNG files.
[ -f /usr/include/spng.h ] || need+=(libspng-dev)
# The glTF exporter's tests read its files back with nlohmann-json, and check them.
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
command -v gltfpack >/dev/null || need+=(gltfpack)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
# morvane-batch: its options (and nlohmann-json, above, for its summary), and the browser that
# tests its report page.
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
# The manual pages are made from the programs' --help.
command -v help2man >/dev/null || need+=(help2man)
command -v chromium >/dev/null || [ -n "${MORVANE_CHROMIUM:-}" ] || need+=(chromium)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  apt-get update -qq && apt-get install -y -qq "${need[@]}"
fi
