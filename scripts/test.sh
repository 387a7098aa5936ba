#!/usr/bin/env bash
# Builds callwright and runs every test.
# SANITIZE=1 builds and runs them with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake g++ make ninja-build libgtest-dev libvterm-dev valgrind man-db dpkg lintian locales fusefat dosfstools e2fsprogs btrfs-progs fuse3 libfuse3-dev strace nasm dosbox unzip xvfb xdotool mtools

build="$top/build"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALLWRIGHT_SANITIZE=OFF)
if [[ "${SANITIZE:-0}" == 1 ]]; then
  build="$top/build-sanitize"
  options=(-DCMAKE_BUILD_TYPE=Debug -DCALLWRIGHT_SANITIZE=ON)
fi
# The DOS build, for its tests in DOSBox.
CALLWRIGHT_DOS_PROGRAM=$(bash "$top/scripts/dos_build.sh" | tail -n 1)
export CALLWRIGHT_DOS_PROGRAM
bash "$top/scripts/configure_tests.sh" "$build" "${options[@]}"
cmake --build "$build" -- --quiet
# In a terminal, one line of progress; elsewhere (CI, a pipe) the count at
# the end. Either way a failing test's output is shown whole.
if [[ -t 1 ]]; then
  ctest --test-dir "$build" --progress --output-on-failure -j "$(nproc)" --timeout 300 </dev/null
elif ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 </dev/null \
  >"$build/ctest.log" 2>&1; then
  grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$build/ctest.log" >&2
  exit 1
else
  grep -E 'tests passed|Skipped|Not Run' "$build/ctest.log" || true
fi
