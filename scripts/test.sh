#!/usr/bin/env bash
# Builds callwright and runs every test.
# SANITIZE=1 builds and runs them with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/packages.sh"
needs "$test_packages"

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
bash "$top/scripts/quietly.sh" "the tests' build" cmake --build "$build"
# Each skipped test with its reason, as the test gave it: a skip must not
# read as a pass.
skips() {
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; next }
       /: Skipped$/ { if ((getline reason) > 0 && !seen[name]++) print "  skipped " name ": " reason }' \
    "$build/Testing/Temporary/LastTest.log" 2>/dev/null || true
}
# In a terminal, one line of progress; elsewhere (CI, a pipe) the count at
# the end. Either way a failing test's output is shown whole.
status=0
if [[ -t 1 ]]; then
  ctest --test-dir "$build" --progress --output-on-failure -j "$(nproc)" --timeout 300 </dev/null ||
    status=$?
elif ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 </dev/null \
  >"$build/ctest.log" 2>&1; then
  grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$build/ctest.log" >&2
  status=1
else
  grep -E 'tests passed' "$build/ctest.log" || true
fi
skips
# A failure's names come last, where a reader of the last lines looks.
if [[ $status -ne 0 && -f $build/ctest.log ]]; then
  sed -n '/tests passed, /,$p' "$build/ctest.log" | grep -v '^Errors while running CTest' >&2 || true
fi
exit $status
