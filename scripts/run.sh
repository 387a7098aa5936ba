#!/usr/bin/env bash
# Builds callwright and starts it in the current directory, where it writes
# WILDCAT.SCR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$run_packages"
build="$top/build-run"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's own output stays out of the way, but a first build says what
# it is doing, and a failed one shows why.
if [[ ! -x "$build/app/callwright" ]]; then
  echo "building callwright in $build ..." >&2
fi
source "$top/scripts/lib/generator.sh"
[[ ${#generator[@]} -eq 0 ]] || forgetOtherGenerator "$build"
if ! { cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCALLWRIGHT_TESTS=OFF && cmake --build "$build" --target callwright; } >"$log" 2>&1; then
  echo "callwright could not be built; the build's last lines:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
rm -f "$log"
exec "$build/app/callwright" "$@"
