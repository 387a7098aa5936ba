#!/usr/bin/env bash
# Makes sure the Debian packages that the build needs are installed.
# Usage: scripts/setup.sh PACKAGE...
# Installs the missing ones when it can (as root, with apt-get); otherwise
# prints the exact command that would, and fails.
set -euo pipefail

missing=()
for package in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

command="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  echo "Installing missing packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  # shellcheck disable=SC2086
  $command >&2 </dev/null
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:  sudo $command" >&2
  exit 1
fi
