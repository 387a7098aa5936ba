#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the core's tests through CTest
# (with a Wine prefix inside the build folder, so nothing is written to the
# home folder), then callwright.exe itself in a tmux window of 80x25,
# against the screens and the script of the Linux build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake ninja-build g++ g++-mingw-w64-x86-64-posix googletest \
  libgtest-dev libvterm-dev wine wine64 tmux
bash "$top/scripts/windows_build.sh" >/dev/null
build="$top/build-windows"
# The zip holds the exe, how to run it, and the licence.
listing=$(cmake -E tar tf "$build"/package/callwright-*-win64.zip | sort | tr '\n' ' ')
if [[ "$listing" != "LICENSE README-WINDOWS.txt callwright.exe " ]]; then
  echo "the zip holds: $listing" >&2
  exit 1
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 </dev/null

# The end-to-end driver is a Linux program: it reads tmux and knows the
# core's screens.
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target callwright_wine_tests
CALLWRIGHT_WINDOWS_BUILD="$build" "$top/build/tests/callwright_wine_tests" </dev/null
