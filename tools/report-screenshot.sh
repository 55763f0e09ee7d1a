#!/usr/bin/env bash
# Remakes docs/report.png, the README's picture of the report page: the demo batch
# (tools/demo-batch.sh) shown by headless Chromium (MORVANE_CHROMIUM, or chromium on PATH).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/demo-batch.sh >/dev/null
browser="${MORVANE_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
if [ -z "$browser" ]; then
  echo "report-screenshot: Chromium not found; install Debian's chromium or set MORVANE_CHROMIUM" >&2
  exit 1
fi
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync "--user-data-dir=$profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)  # Chromium refuses its sandbox as root
"$browser" "${flags[@]}" --hide-scrollbars --window-size=1280,860 --virtual-time-budget=15000 \
  --screenshot="$PWD/docs/report.png" "file://$PWD/build/demo/batch/report.html" 2>/dev/null
echo "docs/report.png written"
