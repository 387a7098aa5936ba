#!/usr/bin/env bash
# Builds and runs the benchmarks: bytes sent per flush against ncurses and
# the lower bound, echo latency against a raw-mode echo, start-up against
# ncurses, and peak memory against a minimal program; and the DOS build's
# size and memory, from a run in DOSBox. Exits non-zero when a target is
# missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cmake g++ ninja-build libncurses-dev nasm dosbox
build="$top/build-bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_BENCH=ON \
  -DCALLWRIGHT_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
status=0
echo "| session | flushes | ours | lower bound | ncurses | ours / bound | flushes over ncurses |"
echo "|---|---|---|---|---|---|---|"
"$build/bench/replay_bench" || status=1
echo
"$build/bench/latency_bench" "${ECHO_KEYS:-2000}" || status=1
echo
dos=$(dirname "$(bash "$top/scripts/dos_build.sh" | tail -n 1)")
"$build/bench/dos_memory_bench" "$dos" || status=1
exit $status
