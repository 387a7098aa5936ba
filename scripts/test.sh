#!/usr/bin/env bash
# Builds callwright and runs every test.
# SANITIZE=1 builds and runs them with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own.
# CALLWRIGHT_DOS_TESTS=0 leaves out the DOS build and its tests in DOSBox,
# each saying so.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$test_packages"

build="$top/build"
sanitize=()
if [[ "${SANITIZE:-0}" == 1 ]]; then
  build="$top/build-sanitize"
  sanitize=(--sanitize)
fi
# The DOS build, for its tests in DOSBox, unless they are off
# (CALLWRIGHT_DOS_TESTS=0: CI runs them in its first run of this command
# alone, as its other runs would test the same CALLWRIT.EXE again).
if [[ ${CALLWRIGHT_DOS_TESTS:-1} != 0 ]]; then
  CALLWRIGHT_DOS_PROGRAM=$(bash "$top/scripts/dos_build.sh" | tail -n 1)
  export CALLWRIGHT_DOS_PROGRAM
fi
bash "$top/scripts/lib/configure_tests.sh" "$build" "${sanitize[@]}"
bash "$top/scripts/lib/quietly.sh" "the tests' build" cmake --build "$build"
# Each skipped test with its reason, as the test gave it: a skip must not
# read as a pass.
skips() {
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; next }
       /: Skipped$/ { if ((getline reason) > 0 && !seen[name]++) print "  skipped " name ": " reason }' \
    "$build/Testing/Temporary/LastTest.log" 2>/dev/null || true
}
# ctest's own list of the tests that did not run, which skips() gives
# with the reasons instead.
withoutCtestsSkips() {
  awk '/^The following tests did not run:/ { dropping = 1; next }
       dropping && /^[ \t]+[0-9]+ - / { next }
       { dropping = 0; print; fflush() }'
}
# In a terminal, one line of progress, cut to the window's width (ctest's
# own --progress line wraps once a name is long, into a line per test);
# elsewhere (CI, a pipe) the count at the end. Either way a failing test's
# output is shown whole, and ctest's output is kept in ctest.log.
status=0
if [[ -t 1 ]]; then
  width=$(tput cols 2>/dev/null || echo 80)
  [[ $width =~ ^[0-9]+$ && $width -gt 20 ]] || width=80
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 </dev/null 2>&1 |
    tee "$build/ctest.log" | withoutCtestsSkips |
    awk -v width="$((width - 1))" '
      # "  12/243 Test  #12: Name ....   Passed    0.05 sec": the line of progress.
      /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / && /(Passed|Skipped) / {
        printf "\r\033[K%s", substr("[" $1 "] " $4, 1, width)
        shown = 1
        fflush()
        next
      }
      # ctest says when each test starts too: the progress says enough.
      /^ +Start +[0-9]+: / { next }
      # The summary comes after the skips, below.
      /^[0-9]+% tests passed, / { summary = 1 }
      summary { next }
      { if (shown) printf "\r\033[K"; shown = 0; print; fflush() }
      END { if (shown) printf "\r\033[K" }' || true
  if grep -q '^100% tests passed' "$build/ctest.log"; then
    grep -E 'tests passed' "$build/ctest.log"
  else
    status=1
  fi
elif ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 </dev/null \
  >"$build/ctest.log" 2>&1; then
  # Without the summary, which comes after the skips, below.
  grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$build/ctest.log" |
    sed '/^[0-9]*% tests passed, /,$d' >&2
  status=1
else
  grep -E 'tests passed' "$build/ctest.log" || true
fi
skips
# A failure's names come last, where a reader of the last lines looks.
if [[ $status -ne 0 && -f $build/ctest.log ]]; then
  sed -n '/tests passed, /,$p' "$build/ctest.log" | withoutCtestsSkips |
    grep -v '^Errors while running CTest' >&2 || true
fi
exit $status
