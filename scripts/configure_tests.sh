#!/usr/bin/env bash
# Configures a build folder for the tests with every option they need, given
# each time, whatever the folder held before.
# Usage: scripts/configure_tests.sh FOLDER [CMAKE OPTION...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
# A folder configured with another generator cannot be reused: start it afresh.
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$top" -B "$build" -G Ninja -DCALLWRIGHT_TESTS=ON -DCALLWRIGHT_FUZZ=OFF "$@" >/dev/null
