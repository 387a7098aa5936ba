#!/usr/bin/env bash
# Makes sure the Debian packages that a command needs are installed.
# Usage: scripts/lib/setup.sh PACKAGE...
# As root it installs the missing ones with apt-get; otherwise it prints
# the one complete command that would, and fails.
set -euo pipefail

# A package is there once dpkg has configured it, even while a trigger it
# set off (man-db's, say) waits to run, as it does while another apt or
# dpkg is at work: "triggers-pending" and "triggers-awaited" are
# installed. One "half-configured" or only "unpacked" is not.
missing=()
for package in $(printf '%s\n' "$@" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case $status in
    "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited") ;;
    *) missing+=("$package") ;;
  esac
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# A fresh system has no package lists yet, so the line updates them first.
install="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
# apt-get, waiting (up to ten minutes) while another apt or dpkg at work
# holds its locks, rather than failing at once: dpkg's own lock apt waits
# for itself, the package lists' it does not.
apt_waiting() {
  local log tries
  log=$(mktemp)
  for ((tries = 0; tries < 300; tries++)); do
    if apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$log"; then
      rm -f "$log"
      return 0
    fi
    grep -q 'Could not get lock' "$log" || break
    [[ $tries -gt 0 ]] || echo "Waiting for another apt or dpkg to finish ..." >&2
    sleep 2
  done
  cat "$log" >&2
  rm -f "$log"
  return 1
}

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing missing packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt_waiting update -qq &&
    apt_waiting install -y -qq --no-install-recommends "${missing[@]}"; } >&2 </dev/null; then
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
