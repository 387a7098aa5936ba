#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, 30 by default) from the committed seed corpus. New inputs
# go to a scratch corpus, so the committed seeds are never changed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/lib/setup.sh" cmake ninja-build clang libclang-rt-14-dev libvterm-dev
seconds=${FUZZ_SECONDS:-30}
build="$top/build-fuzz"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCALLWRIGHT_FUZZ=ON >/dev/null
cmake --build "$build"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in console_fuzz charset_fuzz script_fuzz render_fuzz; do
  corpus="$top/tests/fuzz/corpus/${target%_fuzz}"
  mkdir -p "$scratch/$target"
  echo "Fuzzing $target for ${seconds}s"
  if (cd "$scratch" && "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
      -print_final_stats=1 "$scratch/$target" "$corpus" >"$scratch/$target.log" 2>&1); then
    tail -n 6 "$scratch/$target.log"
  else
    tail -n 80 "$scratch/$target.log"
    echo "$target found a fault; the input that shows it is printed above" >&2
    exit 1
  fi
done
