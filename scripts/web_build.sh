#!/usr/bin/env bash
# Builds build-web/callwright.html: the program as WebAssembly (Debian's
# clang 14 for wasm32-wasi, then binaryen's Asyncify for the one call that
# waits for keys), inside one page with xterm.js from npm.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$web_build_packages"
# A folder of the caller's, or the one the README names.
build=$(mkdir -p "${1:-$top/build-web}" && cd "${1:-$top/build-web}" && pwd)
bash "$top/scripts/lib/quietly.sh" "configuring the browser build" cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DCALLWRIGHT_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/wasm32-wasi.cmake"
bash "$top/scripts/lib/quietly.sh" "the browser build" cmake --build "$build" --target callwright
bash "$top/scripts/lib/quietly.sh" "wasm-opt" wasm-opt -Oz --asyncify --pass-arg=asyncify-imports@callwright.read --strip-debug \
  --strip-producers "$build/app/callwright" -o "$build/callwright.wasm"
bash "$top/scripts/lib/quietly.sh" "npm ci" npm --prefix "$top/web" ci --no-audit --no-fund --loglevel=error
bash "$top/scripts/lib/quietly.sh" "the page's build" node "$top/web/build.mjs" "$build/callwright.wasm" "$build/callwright.html"
echo "$build/callwright.html"
