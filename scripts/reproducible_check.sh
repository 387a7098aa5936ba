#!/usr/bin/env bash
# Builds the release artifacts twice, in two scratch folders of different
# names, and fails unless both builds give the same bytes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash "$top/scripts/release.sh" "$scratch/first" >"$scratch/first.sums"
# Seconds apart, so that a time of building would show (a zip keeps times
# to two seconds).
sleep 3
bash "$top/scripts/release.sh" "$scratch/second-build" >"$scratch/second.sums"
if ! cmp -s "$scratch/first.sums" "$scratch/second.sums"; then
  echo "two builds of the same commit differ:" >&2
  diff "$scratch/first.sums" "$scratch/second.sums" >&2 || true
  exit 1
fi
echo "both builds gave the same bytes:"
cat "$scratch/first.sums"
