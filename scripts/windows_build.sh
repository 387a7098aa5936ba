#!/usr/bin/env bash
# Cross-builds callwright.exe for 64-bit Windows with Debian's mingw-w64 and
# packs build-windows/package/callwright-<version>-win64.zip: the exe (which
# needs nothing but the system's own DLLs), how to run it, and the licence.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake ninja-build g++-mingw-w64-x86-64-posix googletest
build="$top/build-windows"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G ZIP -B package >/dev/null)
ls "$build"/package/callwright-*-win64.zip
