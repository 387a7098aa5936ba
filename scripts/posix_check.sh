#!/usr/bin/env bash
# Compiles the program with only the POSIX.1-2008 and X/Open 7 interfaces
# declared by the C library. g++ defines _GNU_SOURCE by itself, so it is
# undefined first; otherwise every GNU extension would stay visible and
# nothing would be proved. Linux-only calls sit behind checks that fall back.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake g++ ninja-build
build="$top/build-posix"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L -D_XOPEN_SOURCE=700" >/dev/null
cmake --build "$build" --target callwright
echo "callwright compiles against POSIX.1-2008 alone"
