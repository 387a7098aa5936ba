#!/usr/bin/env bash
# Makes sure the Debian packages that a command needs are installed.
# Usage: scripts/setup.sh PACKAGE...
# As root it installs the missing ones with apt-get; otherwise it prints
# the one complete command that would, and fails.
set -euo pipefail

missing=()
for package in $(printf '%s\n' "$@" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# A fresh system has no package lists yet, so the line updates them first.
install="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  echo "Installing missing packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
    >&2 </dev/null; then
    echo "The packages could not be installed: ${missing[*]}" >&2
    exit 1
  fi
else
  echo "Missing packages: ${missing[*]}" >&2
  # A Debian installed with a root password has no sudo: su is always there.
  if command -v sudo >/dev/null; then
    echo "Install them with:  sudo sh -c '$install'" >&2
  else
    echo "Install them with:  su -c '$install'" >&2
  fi
  echo "then run the command again." >&2
  exit 1
fi
