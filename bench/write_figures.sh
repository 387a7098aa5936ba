#!/usr/bin/env bash
# Writes a benchmark's figures, as its run printed them, into its block of
# bench/README.md: the lines between
#   <!-- figures of NAME, written by its run -->
# and the next
#   <!-- end of figures -->
# are replaced, so that the README holds only what a run measured.
# Usage: bench/write_figures.sh NAME FILE
set -euo pipefail
readme="$(cd "$(dirname "$0")" && pwd)/README.md"
name=$1 figures=$2
start="<!-- figures of $name, written by its run -->"
if ! grep -qxF "$start" "$readme"; then
  echo "bench/README.md has no block for $name's figures" >&2
  exit 1
fi
written=$(mktemp "$readme.XXXXXX")
trap 'rm -f "$written"' EXIT
awk -v start="$start" -v figures="$figures" '
  $0 == start { print; while ((getline line < figures) > 0) print line; skipping = 1; next }
  skipping && $0 == "<!-- end of figures -->" { skipping = 0 }
  !skipping { print }' "$readme" >"$written"
chmod --reference="$readme" "$written"
mv "$written" "$readme"
