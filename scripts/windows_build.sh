#!/usr/bin/env bash
# Cross-builds callwright.exe for 64-bit Windows with Debian's mingw-w64 and
# packs build-windows/package/callwright-<version>-win64.zip: the exe (which
# needs nothing but the system's own DLLs), how to run it, and the licence.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$windows_build_packages"
# A folder of the caller's, or the one the README names.
build=$(mkdir -p "${1:-$top/build-windows}" && cd "${1:-$top/build-windows}" && pwd)
bash "$top/scripts/lib/quietly.sh" "configuring the Windows build" cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake"
bash "$top/scripts/lib/quietly.sh" "the Windows build" cmake --build "$build"
bash "$top/scripts/lib/quietly.sh" "packing the Windows zip" cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$build/package"
ls "$build"/package/callwright-*-win64.zip
