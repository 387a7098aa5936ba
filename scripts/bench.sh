#!/usr/bin/env bash
# Builds and runs the benchmarks: bytes sent per flush against ncurses and
# the lower bound, echo latency against a raw-mode echo, start-up against
# ncurses, and the memory of a run against a minimal program; and the DOS build's
# size and memory, from a run in DOSBox. Each benchmark's figures and
# targets, as this run measured them, are written into its block of
# bench/README.md. Exits non-zero when a target is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/lib/setup.sh" cmake g++ ninja-build libncurses-dev nasm dosbox
build="$top/build-bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_BENCH=ON \
  -DCALLWRIGHT_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
status=0
figures=$(mktemp -d)
trap 'rm -rf "$figures"' EXIT
# Runs one benchmark, its figures shown and kept; a run that got as far as
# judging its targets writes them into bench/README.md, met or not.
measure() {
  local name=$1
  shift
  "$@" | tee "$figures/$name" || status=1
  echo
  if grep -q '^targets ' "$figures/$name"; then
    { echo; echo "Measured on $(date -u +%Y-%m-%d), $(nproc) cores:"; echo; grep -v '^targets ' "$figures/$name"; } \
      >"$figures/$name.block"
    bash "$top/bench/write_figures.sh" "$name" "$figures/$name.block"
  fi
}
measure replay_bench "$build/bench/replay_bench"
measure latency_bench "$build/bench/latency_bench" "${ECHO_KEYS:-2000}"
dos=$(dirname "$(bash "$top/scripts/dos_build.sh" | tail -n 1)")
measure dos_memory_bench "$build/bench/dos_memory_bench" "$dos"
exit $status
