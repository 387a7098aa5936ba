#!/usr/bin/env bash
# Checks that every C and C++ source of the tree follows .clang-format, and
# names each place that does not. `scripts/lib/format_check.sh --fix` formats
# them instead. Run by the tests (Format.TheTreeFollowsClangFormat).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
# The tree's own sources: no build folder, no package of npm's.
mapfile -t sources < <(find . \( -name 'build*' -o -name node_modules -o -name '.*' ! -name . \) -prune \
  -o -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' \) -print | sort)
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${sources[@]}" 2>"${TMPDIR:-/tmp}/callwright-format.$$"; then
  grep -E '^[^ ].*: (warning|error):' "${TMPDIR:-/tmp}/callwright-format.$$" | head -n 40 >&2
  rm -f "${TMPDIR:-/tmp}/callwright-format.$$"
  echo "these places do not follow .clang-format; bash scripts/lib/format_check.sh --fix formats them" >&2
  exit 1
fi
rm -f "${TMPDIR:-/tmp}/callwright-format.$$"
echo "${#sources[@]} sources follow .clang-format"
