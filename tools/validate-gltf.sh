#!/usr/bin/env bash
# Checks exported .glb files with two consumers that did not write them: the Khronos glTF
# validator (any error fails) and gltfpack (it must read and rewrite each file).
# usage: tools/validate-gltf.sh FILE.glb|FOLDER...   (a folder stands for the .glb files in it)
# The validator is installed from npm into $GLTF_VALIDATOR_PREFIX/node_modules (default:
# build/node_modules) and gltfpack from Debian's package of that name, when missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${GLTF_VALIDATOR_PREFIX:-$root/build}"
validator_version="2.0.0-dev.3.10"

files=()
for arg in "$@"; do
  if [[ -d "$arg" ]]; then
    while IFS= read -r -d '' f; do files+=("$f"); done \
      < <(find "$arg" -maxdepth 1 -name '*.glb' -type f -print0 | sort -z)
  else
    files+=("$arg")
  fi
done
if [[ ${#files[@]} -eq 0 ]]; then
  echo "ERR: no .glb files to check (usage: $0 FILE.glb|FOLDER...)"
  exit 1
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "ERR: node and npm are needed to run the glTF validator (Debian packages nodejs, npm)"
  exit 1
fi
module="$prefix/node_modules/gltf-validator"
if [[ ! -f "$module/package.json" ]]; then
  mkdir -p "$prefix"
  # Parallel test runs share the folder: one installs, the others wait for it.
  exec 9>"$prefix/.gltf-validator.lock"
  flock 9
  if [[ ! -f "$module/package.json" ]]; then
    echo "installing gltf-validator $validator_version into $prefix/node_modules"
    npm install --prefix "$prefix" --no-save --no-audit --no-fund --loglevel=error \
      "gltf-validator@$validator_version" >&2
  fi
  flock -u 9
fi

if ! command -v gltfpack >/dev/null; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "installing gltfpack (Debian package gltfpack)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gltfpack >&2 ||
      { apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gltfpack >&2; }
  else
    echo "ERR: gltfpack is missing: install the Debian package gltfpack"
    exit 1
  fi
fi

status=0
GLTF_VALIDATOR="$module" node - "${files[@]}" <<'JS' || status=1
const validator = require(process.env.GLTF_VALIDATOR);
const fs = require('fs');
const severity = ['ERR', 'warning', 'info', 'hint'];
(async () => {
  let failed = 0;
  for (const file of process.argv.slice(2)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)),
                                                 {uri: file, maxIssues: 200});
    const i = report.issues;
    console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings, ` +
                `${i.numInfos} infos, ${i.numHints} hints`);
    for (const m of i.messages) {
      if (m.severity <= 1) {
        console.log(`  ${severity[m.severity]}: ${m.code} at ${m.pointer || m.offset}: ${m.message}`);
      }
    }
    if (i.numErrors > 0) failed++;
  }
  process.exit(failed ? 1 : 0);
})().catch((e) => { console.log(`ERR: ${e}`); process.exit(1); });
JS

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for file in "${files[@]}"; do
  if gltfpack -i "$file" -o "$scratch/packed.glb" >"$scratch/log" 2>&1; then
    echo "$file: gltfpack read and rewrote it"
  else
    echo "ERR: gltfpack cannot process $file:"
    sed 's/^/  /' "$scratch/log"
    status=1
  fi
done
exit $status
