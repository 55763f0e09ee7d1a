#!/usr/bin/env bash
# Cross-builds the Windows programs (the windows preset) and runs them under Wine: the platform
# layer's unit tests, the sample in every mode against the expected outputs, generated levels in
# modes 0, 1, 4, 5 and 8 byte for byte against the Linux build, the safe-output cases, non-ASCII
# names, the model tools and the batch. Any difference fails the script.
# usage: tools/test-windows.sh          (needs the Linux release build's programs; builds them)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/setup.sh

export WINEPREFIX="$root/build/windows/wine" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
linux="$root/build/release/bin"
win="$root/build/windows/bin"

echo "== building (Linux release programs, then the windows preset)"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release -j4 --target morvane mklevel ogfinfo ogf2gltf ogf2png morvane-batch \
  >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j4 >/dev/null

# Wine makes its prefix on the first start (some 15 s); one server for the whole script.
mkdir -p "$WINEPREFIX"
work="$(mktemp -d)"
trap 'wineserver -k || true; [ -n "${MORVANE_KEEP:-}" ] || rm -rf "$work"' EXIT
wineserver -p
# Wine's own background processes start with the first program and keep the descriptors they are
# given: started here, they hold no pipe that ctest or a test waits on.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run SYSTEM FOLDER OUTPREFIX ARGS...: a program in FOLDER with standard input from /dev/null
# (NUL to Windows), its trace in OUTPREFIX.out, standard error in OUTPREFIX.err, its status in
# OUTPREFIX.status.
run() {
  local system="$1" dir="$2" out="$3" prog="$4"
  shift 4
  local status=0
  if [ "$system" = windows ]; then
    for attempt in 1 2 3; do
      status=0
      (cd "$dir" && "$wine" "$win/$prog.exe" "$@" </dev/null >"$out.out" 2>"$out.err") || status=$?
      # Every program says something when it fails; silence is Wine failing to start it, which
      # happens now and then on a loaded machine.
      [ "$status" -ne 0 ] && [ ! -s "$out.out" ] && [ ! -s "$out.err" ] || break
      echo "note: Wine did not start $prog.exe (status $status), trying again"
    done
  else
    (cd "$dir" && "$linux/$prog" "$@" </dev/null >"$out.out" 2>"$out.err") || status=$?
  fi
  echo "$status" >"$out.status"
}

same() {  # same WHAT FILE_A FILE_B
  cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"
}

echo "== every program runs on its own: no DLL beyond those of Windows"
for exe in "$win"/*.exe; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print tolower($3)}'); do
    case "$dll" in
      kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll) ;;
      *) fail "$(basename "$exe") needs $dll" ;;
    esac
  done
done

echo "== platform unit tests under Wine"
ctest --preset windows || fail "platform unit tests"

echo "== the sample in all 16 modes against tests/app/expected"
expected="$root/tests/app/expected/demo"
for mode in $(seq 0 15); do
  dir="$work/sample-$mode"
  mkdir -p "$dir" && cp samples/demo/level* "$dir/"
  run windows "$dir" "$work/sample-$mode" morvane "$mode" out.ogf
  same "sample mode $mode trace" "$expected/$mode.trace" "$work/sample-$mode.out"
  same "sample mode $mode status" "$expected/$mode.status" "$work/sample-$mode.status"
  if [ -f "$expected/$mode.ogf" ]; then
    same "sample mode $mode model" "$expected/$mode.ogf" "$dir/out.ogf"
  elif [ -e "$dir/out.ogf" ]; then
    fail "sample mode $mode wrote a model"
  fi
done

# compare NAME DIR ARGS...: morvane with ARGS on copies of the level in DIR, on both systems;
# trace, status and every file in the folder afterwards must be the same.
compare() {
  local name="$1" src="$2"
  shift 2
  for system in linux windows; do
    rm -rf "$work/$system-$name" && mkdir -p "$work/$system-$name"
    cp -r "$src/." "$work/$system-$name/"
    run "$system" "$work/$system-$name" "$work/$system-$name.run" morvane "$@"
  done
  for part in out status; do
    same "$name: $part" "$work/linux-$name.run.$part" "$work/windows-$name.run.$part"
  done
  diff -r "$work/linux-$name" "$work/windows-$name" >/dev/null || fail "$name: written files differ"
  rm -rf "$work/linux-$name" "$work/windows-$name"
}

echo "== generated levels, modes 0 1 4 5 8, against the Linux build"
levels=()
make_level() {  # make_level NAME MKLEVEL-ARGS...
  local name="$1"
  shift
  "$linux/mklevel" -q -o "$work/levels/$name" --objects 40 --vertices 6000 "$@"
  levels+=("$name")
}
for version in 10 11 12 13 14 15 16; do
  make_level "all-v$version" --level-version "$version" --decl all --seed "$version"
done
for layout in compressed plain no-lightmap colour uv-first short-uv no-normal wall float-normal \
  short-frame binormal-first float-frame; do
  make_level "layout-$layout" --decl "layout:$layout" --seed 7
done
for version in 13 16; do
  make_level "no-geom-v$version" --level-version "$version" --decl mix
  rm "$work/levels/no-geom-v$version/level.geom"
done
make_level "no-cform" --decl mix --untextured 20 --trees 30 --tree-instances 3
rm "$work/levels/no-cform/level.cform"
for name in "${levels[@]}"; do
  for mode in 0 1 4 5 8; do
    compare "$name-mode$mode" "$work/levels/$name" "$mode" out.ogf
  done
done

echo "== the safe output file"
base="$work/levels/all-v14"
# An existing destination replaced, as on Linux.
mkdir -p "$work/replace" && cp "$base"/level* "$work/replace/" && echo old >"$work/replace/out.ogf"
compare replaced "$work/replace" 0 out.ogf
# A failed run (no level.geom) keeps the old destination and leaves no temporary file.
mkdir -p "$work/keep" && cp "$base"/level "$base"/level.cform "$work/keep/" && echo old >"$work/keep/out.ogf"
run windows "$work/keep" "$work/keep-run" morvane 0 out.ogf
[ "$(cat "$work/keep-run.status")" = 1 ] || fail "failed run: status $(cat "$work/keep-run.status")"
[ "$(cat "$work/keep/out.ogf")" = old ] || fail "failed run: the old destination was replaced"
[ "$(ls -A "$work/keep" | sort | tr '\n' ' ')" = "level level.cform out.ogf " ] ||
  fail "failed run: left $(ls -A "$work/keep")"
# A level file given as destination under another name: upper case, a path through a folder, a
# hard link.
mkdir -p "$work/input/sub" && cp "$base"/level* "$work/input/" && ln "$work/input/level.geom" "$work/input/hard"
for dest in LEVEL.GEOM 'sub\..\level' hard level.cform; do
  before="$(cat "$work/input"/level* | md5sum)"
  run windows "$work/input" "$work/input-run" morvane 0 "$dest"
  [ "$(cat "$work/input-run.status")" = 1 ] || fail "level file '$dest' as destination: status"
  tail -1 "$work/input-run.out" | grep -qF "ERR: cannot create '$dest': it is one of the level's files." ||
    fail "level file '$dest' as destination: $(tail -1 "$work/input-run.out")"
  [ "$before" = "$(cat "$work/input"/level* | md5sum)" ] || fail "level file '$dest' was changed"
done
[ "$(ls -A "$work/input" | sort | tr '\n' ' ')" = "hard level level.cform level.geom sub " ] ||
  fail "level files as destination: left $(ls -A "$work/input")"

echo "== non-ASCII folder and destination"
mkdir -p "$work/unicode/Игры/Уровни/l01" && cp samples/demo/level* "$work/unicode/Игры/Уровни/l01/"
# The level's folder is the current one, as it is for a user; the destinations name folders too.
mkdir -p "$work/unicode/Игры/Уровни/l01/Модели"
for mode in 0 1 8; do
  compare "unicode-$mode" "$work/unicode/Игры/Уровни/l01" "$mode" модель.ogf
done
compare unicode-folder "$work/unicode/Игры/Уровни/l01" 5 'Модели/модель.ogf'
grep -qF "writing 'модель.ogf'" "$work/windows-unicode-0.run.out" || fail "unicode: not written"

echo "== the model tools on a model"
mkdir -p "$work/tools" && cp "$expected/0.ogf" "$work/tools/model.ogf"
cp "$expected/1.ogf" "$work/tools/модель.ogf"
tool_compare() {  # tool_compare NAME OUTPUT-FILE PROGRAM ARGS...
  local name="$1" output="$2"
  shift 2
  for system in linux windows; do
    [ -z "$output" ] || rm -f "$work/tools/$output"
    run "$system" "$work/tools" "$work/tools-$system-$name" "$@"
    [ -z "$output" ] || cp "$work/tools/$output" "$work/tools-$system-$name.file" 2>/dev/null || true
  done
  for part in out err status; do
    same "$name: $part" "$work/tools-linux-$name.$part" "$work/tools-windows-$name.$part"
  done
  [ -z "$output" ] || same "$name: output" "$work/tools-linux-$name.file" "$work/tools-windows-$name.file"
}
tool_compare ogfinfo "" ogfinfo model.ogf
tool_compare ogfinfo-check "" ogfinfo --check модель.ogf
tool_compare ogf2gltf model.glb ogf2gltf model.ogf model.glb
tool_compare ogf2gltf-unicode модель.glb ogf2gltf модель.ogf модель.glb
tool_compare ogf2png model.png ogf2png model.ogf model.png --size 128

echo "== the batch on a small tree"
mkdir -p "$work/tree/level one" "$work/tree/b/l2"
cp samples/demo/level* "$work/tree/level one/"
cp "$work/levels/all-v12"/level* "$work/tree/b/l2/"
for system in linux windows; do
  run "$system" "$work" "$work/batch-$system" morvane-batch -q -m 1 tree "out-$system"
done
same "batch: status" "$work/batch-linux.status" "$work/batch-windows.status"
for f in "level one.ogf" b/l2.ogf; do
  same "batch: $f" "$work/out-linux/$f" "$work/out-windows/$f"
done
# The traces name the destination as the batch made it absolute: Z:\... under Wine. Past that
# path they are the same bytes.
win_out="Z:$(printf '%s' "$work/out-windows" | tr / '\\')"
for f in "level one.log" b/l2.log; do
  python3 - "$work/out-linux/$f" "$work/out-linux" "$work/out-windows/$f" "$win_out" \
    "$work/batch-log" <<'PY'
import sys
linux, linux_out, windows, windows_out, dest = sys.argv[1:]
a = open(linux, "rb").read().replace(linux_out.encode(), b"OUT")
b = open(windows, "rb").read().replace(windows_out.encode(), b"OUT")
# Below OUT the Windows path separates with backslashes.
b = b.replace(b"OUT\\b\\", b"OUT/b/").replace(b"OUT\\", b"OUT/")
open(dest + ".linux", "wb").write(a)
open(dest + ".windows", "wb").write(b)
PY
  same "batch: $f" "$work/batch-log.linux" "$work/batch-log.windows"
done

echo "== the Windows package"
cmake --build --preset windows --target package >/dev/null
zip="build/windows/morvane-$(sed -n 's/^project(morvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-windows-x64.zip"
listing="$(unzip -Z1 "$zip" 2>/dev/null || true)"
for member in morvane.exe ogfinfo.exe ogf2gltf.exe mklevel.exe README.md LICENSE docs/behaviour.md; do
  grep -qx "morvane-[0-9.]*-windows-x64/$member" <<<"$listing" || fail "$zip lacks $member"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "all Windows checks passed"
