#!/usr/bin/env bash
# Configures a build folder for the tests with every option they need, given
# each time, whatever the folder held before: the one place those options
# are written. The tests' build is RelWithDebInfo; with --sanitize, Debug
# under AddressSanitizer and UndefinedBehaviorSanitizer. Further CMake
# options (-DCALLWRIGHT_LINUX_EXTRAS=OFF) come after.
# Usage: scripts/lib/configure_tests.sh FOLDER [--sanitize] [CMAKE OPTION...]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shift
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALLWRIGHT_SANITIZE=OFF)
if [[ ${1:-} == --sanitize ]]; then
  options=(-DCMAKE_BUILD_TYPE=Debug -DCALLWRIGHT_SANITIZE=ON)
  shift
fi
source "$top/scripts/lib/generator.sh"
forgetOtherGenerator "$build"
cmake -S "$top" -B "$build" -G Ninja -DCALLWRIGHT_TESTS=ON -DCALLWRIGHT_FUZZ=OFF "${options[@]}" "$@" \
  >/dev/null
