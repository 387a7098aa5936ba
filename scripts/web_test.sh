#!/usr/bin/env bash
# Builds callwright.html and tests it in a real Chromium (Debian's), driven
# by playwright-core, and in Firefox ESR over WebDriver BiDi by
# puppeteer-core, under node's own test runner, against the core's
# screens and script from the native build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Debian's libc++-14-dev too: the build takes only the wasm32 headers,
# whatever else the machine has. Xvfb and xdotool for Firefox in a window
# of its own, typed at as a user types.
"$top/scripts/setup.sh" chromium firefox-esr fonts-dejavu-core libc++-14-dev xvfb xdotool
bash "$top/scripts/web_build.sh" >/dev/null
bash "$top/scripts/configure_tests.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCALLWRIGHT_SANITIZE=OFF
cmake --build "$top/build" --target web_expected >/dev/null
cd "$top/web"
CALLWRIGHT_HTML="$top/build-web/callwright.html" \
  CALLWRIGHT_WEB_EXPECTED="$top/build/tests/web_expected" \
  CALLWRIGHT_WEB_SCREENSHOT="$top/build-web/welcome.png" \
  node --test --test-concurrency=1 --test-timeout=300000 test/*.test.mjs </dev/null
