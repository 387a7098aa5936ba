#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the core's tests through CTest
# (with a Wine prefix inside the build folder, so nothing is written to the
# home folder), then callwright.exe itself in a tmux window of 80x25,
# against the screens and the script of the Linux build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$windows_test_packages"
bash "$top/scripts/windows_build.sh" >/dev/null
build="$top/build-windows"
# The zip holds one folder: the exe, how to run it, and the licence, the
# text files with CR LF line ends for Notepad.
zip=$(ls "$build"/package/callwright-*-win64.zip)
folder=$(basename "$zip" .zip)
listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
if [[ "$listing" != "$folder/LICENSE $folder/README-WINDOWS.txt $folder/callwright.exe " ]]; then
  echo "the zip holds: $listing" >&2
  exit 1
fi
unpacked=$(mktemp -d)
# Stopped (Ctrl-C) or not, nothing of the run is left behind: the Windows
# programs of the tests' own Wine prefix end with it. The end-to-end tests
# end their own tmux server.
leaveNothing() {
  rm -rf "$unpacked"
  WINEPREFIX="$build/wine" wineserver -k 2>/dev/null || true
}
trap leaveNothing EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
(cd "$unpacked" && cmake -E tar xf "$zip")
for text in LICENSE README-WINDOWS.txt; do
  if grep -q $'[^\r]$' "$unpacked/$folder/$text" || grep -q $'^$' "$unpacked/$folder/$text"; then
    echo "$text in the zip has a line that does not end in CR LF" >&2
    exit 1
  fi
done
# The prefix made once, before the tests start Wine side by side: its first
# start, made by several at once, can fail to load even kernel32.dll.
WINEPREFIX="$build/wine" WINEDEBUG=-all wineboot -i >/dev/null 2>&1 </dev/null
WINEPREFIX="$build/wine" wineserver -w
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 </dev/null

# The end-to-end driver is a Linux program: it reads tmux and knows the
# core's screens.
bash "$top/scripts/lib/configure_tests.sh" "$top/build"
cmake --build "$top/build" --target callwright_wine_tests failing_disk
CALLWRIGHT_WINDOWS_BUILD="$build" "$top/build/tests/callwright_wine_tests" </dev/null
