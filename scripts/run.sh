#!/usr/bin/env bash
# Builds callwright and starts it in the current directory, where it writes
# WILDCAT.SCR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake g++ make
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f "$top/build-run/CMakeCache.txt" ]]; then
  cmake -S "$top" -B "$top/build-run" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCALLWRIGHT_TESTS=OFF >/dev/null
fi
cmake --build "$top/build-run" --target callwright >/dev/null
exec "$top/build-run/app/callwright" "$@"
