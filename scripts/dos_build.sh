#!/usr/bin/env bash
# Builds build-dos/CALLWRIT.EXE, the program for DOS on a 386 or later:
# Debian's clang 14 for 16-bit code and ld.lld 14, with libstdc++'s headers
# and the runtime in dos/, and nasm for its EXE header; and packs
# build-dos/package/callwright-<version>-dos.zip. Prints the program's path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake ninja-build clang-14 lld-14 lib32stdc++-12-dev libc6-dev-i386 nasm
build="$top/build-dos"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i386-dos.cmake" >/dev/null
cmake --build "$build" >/dev/null
(cd "$build" && cpack -G ZIP -B package >/dev/null)
echo "$build/CALLWRIT.EXE"
