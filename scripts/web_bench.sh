#!/usr/bin/env bash
# Measures the browser build in headless Chromium and Firefox ESR against a
# bare xterm.js page, side by side: first screen, keystroke to paint, and
# size, and writes the figures into bench/README.md. Exits non-zero when a
# target is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/lib/setup.sh" chromium firefox-esr
bash "$top/scripts/web_build.sh" >/dev/null
cd "$top/web"
figures=$(mktemp -d)
trap 'rm -rf "$figures"' EXIT
status=0
node "$top/bench/web_bench.mjs" "$top/build-web/callwright.html" "$top/build-web/callwright.wasm" \
  node_modules/@xterm/xterm/lib/xterm.js node_modules/@xterm/xterm/css/xterm.css | tee "$figures/run" ||
  status=1
# A run that got as far as judging its targets writes its figures into
# bench/README.md, met or not.
if grep -q '^targets ' "$figures/run"; then
  { echo; echo "Measured on $(date -u +%Y-%m-%d), $(nproc) cores:"; echo; grep -v '^targets ' "$figures/run"; } \
    >"$figures/block"
  bash "$top/bench/write_figures.sh" web_bench "$figures/block"
fi
exit $status
