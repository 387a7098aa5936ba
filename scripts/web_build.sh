#!/usr/bin/env bash
# Builds build-web/callwright.html: the program as WebAssembly (Debian's
# clang 14 for wasm32-wasi, then binaryen's Asyncify for the one call that
# waits for keys), inside one page with xterm.js from npm.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake ninja-build clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 \
  libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 binaryen
# Node.js with npm, from Debian where the machine has none of its own.
command -v npm >/dev/null || "$top/scripts/setup.sh" nodejs npm
build="$top/build-web"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DCALLWRIGHT_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/wasm32-wasi.cmake" >/dev/null
cmake --build "$build" --target callwright >/dev/null
wasm-opt -Oz --asyncify --pass-arg=asyncify-imports@callwright.read --strip-debug \
  --strip-producers "$build/app/callwright" -o "$build/callwright.wasm"
(cd "$top/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node "$top/web/build.mjs" "$build/callwright.wasm" "$build/callwright.html"
echo "$build/callwright.html"
