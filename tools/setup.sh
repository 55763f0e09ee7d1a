#!/usr/bin/env bash
# Installs what the build needs beyond a stock compiler, CMake and GoogleTest, when it is missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v valgrind >/dev/null || need+=(valgrind)
command -v clang-format >/dev/null || need+=(clang-format)
# clang with its sanitizer runtimes: the clang sanitizer build and the fuzz targets.
command -v clang++ >/dev/null || need+=(clang libclang-rt-14-dev)
# The texture tools write PNG files with stb_image_write and zlib; the tests read them with
# stb_image and check the DDS decoder against libsquish.
[ -f /usr/include/stb/stb_image_write.h ] || need+=(libstb-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/squish.h ] || need+=(libsquish-dev)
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
# The Windows build: the MinGW-w64 cross compiler (posix threads), Wine to run its programs and
# tests, and GoogleTest's sources to build the tests with the cross compiler.
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || need+=(libz-mingw-w64-dev)
[ -f /usr/src/googletest/googletest/CMakeLists.txt ] || need+=(googletest)
command -v unzip >/dev/null || need+=(unzip)
# The Linux package is made by CPack's DEB generator with dpkg's tools.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  apt-get update -qq && apt-get install -y -qq "${need[@]}"
fi
