#!/usr/bin/env bash
# Builds build-dos/CALLWRIT.EXE, the program for DOS on a 386 or later:
# Debian's clang 14 for 16-bit code and ld.lld 14, with libstdc++'s headers
# and the runtime in dos/, and nasm for its EXE header; and packs
# build-dos/package/callwright-<version>-dos.zip. Prints the program's path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$dos_build_packages"
# A folder of the caller's, or the one the README names.
build=$(mkdir -p "${1:-$top/build-dos}" && cd "${1:-$top/build-dos}" && pwd)
bash "$top/scripts/lib/quietly.sh" "configuring the DOS build" cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i386-dos.cmake"
bash "$top/scripts/lib/quietly.sh" "the DOS build" cmake --build "$build"
bash "$top/scripts/lib/quietly.sh" "packing the DOS zip" cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$build/package"
echo "$build/CALLWRIT.EXE"
