#!/usr/bin/env bash
# Builds the release artifacts, the Debian package, the Windows zip, the DOS
# zip and the page for web browsers (callwright.html), so
# that anyone who builds the same commit gets the same bytes: every date in
# them is the commit's (SOURCE_DATE_EPOCH), and no build path is kept.
# Usage: scripts/release.sh [FOLDER]   (build-release by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake ninja-build g++ dpkg g++-mingw-w64-x86-64-posix clang-14 lld-14 \
  lib32stdc++-12-dev libc6-dev-i386 nasm
out=$(mkdir -p "${1:-$top/build-release}" && cd "${1:-$top/build-release}" && pwd)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
cmake -S "$top" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF >/dev/null
cmake --build "$out/linux" >/dev/null
(cd "$out/linux" && cpack -G DEB -B "$out" >/dev/null)
cmake -S "$top" -B "$out/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$out/windows" >/dev/null
(cd "$out/windows" && cpack -G ZIP -B "$out" >/dev/null)
cmake -S "$top" -B "$out/dos" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i386-dos.cmake" >/dev/null
cmake --build "$out/dos" >/dev/null
(cd "$out/dos" && cpack -G ZIP -B "$out" >/dev/null)
bash "$top/scripts/web_build.sh" >/dev/null
cp "$top/build-web/callwright.html" "$out/callwright.html"
cd "$out" && sha256sum callwright_*.deb callwright-*-win64.zip callwright-*-dos.zip callwright.html
