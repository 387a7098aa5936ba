#!/usr/bin/env bash
# Measures the browser build in headless Chromium and Firefox ESR against a
# bare xterm.js page, side by side: first screen, keystroke to paint, and
# size (bench/README.md has the figures). Exits non-zero when a target is
# missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" chromium firefox-esr
bash "$top/scripts/web_build.sh" >/dev/null
cd "$top/web"
node "$top/bench/web_bench.mjs" "$top/build-web/callwright.html" "$top/build-web/callwright.wasm" \
  node_modules/@xterm/xterm/lib/xterm.js node_modules/@xterm/xterm/css/xterm.css
