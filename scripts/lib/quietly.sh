#!/usr/bin/env bash
# Runs one build step with its output kept out of the way; when the step
# fails, says which and shows its last lines, so a failure says why.
# Usage: scripts/lib/quietly.sh WHAT COMMAND [ARGUMENT...]
set -uo pipefail
what=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$@" >"$log" 2>&1 </dev/null; then
  echo "$what failed; its last lines:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
