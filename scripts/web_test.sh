#!/usr/bin/env bash
# Builds callwright.html and tests it in a real Chromium (Debian's), driven
# by playwright-core, and in Firefox ESR over WebDriver BiDi by
# puppeteer-core, under node's own test runner, against the core's
# screens and script from the native build; both also in windows of their
# own on Xvfb, zoomed by keys typed with xdotool, and Firefox's
# accessibility tree read through AT-SPI.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$web_test_packages"
bash "$top/scripts/web_build.sh" >/dev/null
bash "$top/scripts/lib/configure_tests.sh" "$top/build"
bash "$top/scripts/lib/quietly.sh" "the tests' build" cmake --build "$top/build" --target web_expected
cd "$top/web"
export CALLWRIGHT_HTML="$top/build-web/callwright.html"
export CALLWRIGHT_WEB_EXPECTED="$top/build/tests/web_expected"
export CALLWRIGHT_WEB_SCREENSHOT="$top/build-web/welcome.png"
# One file at a time, each in a bounded time: Debian 12's Node.js 18 has
# neither --test-concurrency nor --test-timeout.
failed=0
for file in test/*.test.mjs; do
  timeout -k 10 900 node --test "$file" </dev/null || { echo "$file failed" >&2; failed=1; }
done
exit $failed
