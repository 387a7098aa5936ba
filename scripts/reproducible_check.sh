#!/usr/bin/env bash
# Builds the release artifacts twice, in two scratch folders of different
# names, then the Debian package, the Windows zip and the DOS zip as
# README's commands make them, in a clone at another path; fails unless all give the same
# bytes.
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
# And as the README's own commands make them, in a clone at another path
# with no date given and no git: the Install section's package and the Windows and
# DOS zips.
clone="$scratch/a clone elsewhere"
git clone -q "$top" "$clone"
# A tree without git, as a tarball or a fresh machine gives it: the dates
# come from the tree itself.
rm -rf "$clone/.git"
(
  unset SOURCE_DATE_EPOCH
  cd "$clone"
  cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF >/dev/null
  cmake --build build-install --parallel >/dev/null
  (cd build-install && cpack -G DEB >/dev/null)
  bash scripts/windows_build.sh >/dev/null
  bash scripts/dos_build.sh >/dev/null
)
for made in "$clone"/build-install/callwright_*.deb "$clone"/build-windows/package/callwright-*-win64.zip \
  "$clone"/build-dos/package/callwright-*-dos.zip; do
  sum="$(sha256sum "$made" | cut -d' ' -f1)  $(basename "$made")"
  if ! grep -qxF "$sum" "$scratch/first.sums"; then
    echo "the README's commands give other bytes than the release for $(basename "$made"):" >&2
    echo "$sum" >&2
    cat "$scratch/first.sums" >&2
    exit 1
  fi
done
echo "both builds, and the README's Install, Windows and DOS commands, gave the same bytes:"
cat "$scratch/first.sums"
