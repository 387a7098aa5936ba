#!/usr/bin/env bash
# Draws the README's pictures again from the program's own screens.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$pictures_packages"
cmake -S "$top" -B "$top/build-pictures" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF \
  -DCALLWRIGHT_PICTURES=ON >/dev/null
cmake --build "$top/build-pictures" --target render_pictures >/dev/null
"$top/build-pictures/pictures/render_pictures" "$top/pictures"
