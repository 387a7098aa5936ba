#!/usr/bin/env bash
# Builds the release artifacts, the Debian package, the Windows zip, the DOS
# zip and the page for web browsers (callwright.html), by the README's own
# commands, each in a folder of its own under FOLDER, so that anyone who
# builds the same tree gets the same bytes: every date in them is the
# change log's latest entry's, and no build path is kept.
# Usage: scripts/release.sh [FOLDER]   (build-release by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$release_packages"
out=$(mkdir -p "${1:-$top/build-release}" && cd "${1:-$top/build-release}" && pwd)
# The Install section's commands.
bash "$top/scripts/lib/quietly.sh" "configuring the Linux build" cmake -S "$top" -B "$out/linux" \
  -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF
bash "$top/scripts/lib/quietly.sh" "the Linux build" cmake --build "$out/linux" --parallel
bash "$top/scripts/lib/quietly.sh" "packing the Debian package" cpack --config "$out/linux/CPackConfig.cmake" \
  -G DEB -B "$out"
cp "$(bash "$top/scripts/windows_build.sh" "$out/windows")" "$out"
bash "$top/scripts/dos_build.sh" "$out/dos" >/dev/null
cp "$out"/dos/package/callwright-*-dos.zip "$out"
cp "$(bash "$top/scripts/web_build.sh" "$out/web")" "$out"
cd "$out" && sha256sum callwright_*.deb callwright-*-win64.zip callwright-*-dos.zip callwright.html
