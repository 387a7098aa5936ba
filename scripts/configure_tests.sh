#!/usr/bin/env bash
# Configures a build folder for the tests with every option they need, given
# each time, whatever the folder held before.
# Usage: scripts/configure_tests.sh FOLDER [CMAKE OPTION...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
source "$top/scripts/generator.sh"
forgetOtherGenerator "$build"
cmake -S "$top" -B "$build" -G Ninja -DCALLWRIGHT_TESTS=ON -DCALLWRIGHT_FUZZ=OFF "$@" >/dev/null
