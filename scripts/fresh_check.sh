#!/usr/bin/env bash
# Tries each command of the README from nothing, where users start: a fresh
# Debian 12 (debootstrap's minimal system: no compiler, git, Node.js or
# sudo), made from this machine's own apt sources, with this tree cloned
# into /root and into a normal user's 0700 home. Each row runs in an
# overlay of its own over that one system, side by side with the others,
# in mount and process namespaces of its own: when a row ends, whatever
# it started is ended and whatever it mounted is gone, even if it failed.
# Each row's output is kept in build-fresh/ROW.log.
# Rows: the run command, the test command, the Install section as README
# gives it (its package compared byte for byte with one built here), the
# Windows, browser and DOS commands, the pictures, and the test command as
# the normal user, who must first be given one install line, which root
# runs, and then pass.
# Usage (as root): scripts/fresh_check.sh [ROW...]   (every row by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh_check.sh makes and mounts a Debian system: run it as root" >&2
  exit 1
fi
source "$top/scripts/packages.sh"
needs "debootstrap git util-linux"
rows=("$@")
[[ ${#rows[@]} -gt 0 ]] || rows=(run test install windows web dos pictures user)

work=$(mktemp -d /var/tmp/callwright-fresh.XXXXXX)
# Each row's whole output, kept after the run.
logs="$top/build-fresh"
rm -rf "$logs"
mkdir -p "$logs"
base="$work/base"
# The work folder goes only once nothing is mounted under it: a mount
# left behind would take the host's files with it.
cleanup() {
  if grep -qF " $work/" /proc/self/mountinfo; then
    echo "fresh_check: mounts are left under $work; it is kept" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

# The machine's own Debian mirror and suites, so the fresh system's
# packages are this machine's versions.
mirror=$(sed -n 's/^URIs: *\(http[^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
  head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
started=$SECONDS
if ! debootstrap --variant=minbase bookworm "$base" "$mirror" >"$work/debootstrap.log" 2>&1; then
  echo "debootstrap failed; its last lines:" >&2
  tail -n 20 "$work/debootstrap.log" >&2
  exit 1
fi
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  cp /etc/apt/sources.list.d/debian.sources "$base/etc/apt/sources.list.d/"
  rm -f "$base/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$base/etc/resolv.conf"
# The machine's own certificate authorities, where it adds any: its way to
# the npm registry may pass through them.
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  mkdir -p "$base/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$base/usr/local/share/ca-certificates/"
fi
# A user as the Debian installer makes one, with a 0700 home.
chroot "$base" useradd --create-home --shell /bin/bash --key HOME_MODE=0700 tester
# The tree as its commit holds it, cloned as a user clones it.
git clone -q "$top" "$base/root/callwright"
git clone -q "$top" "$base/home/tester/callwright"
chroot "$base" chown -R tester:tester /home/tester/callwright
# The rows that change the kernel's own settings (the whole machine's)
# take turns with those that rely on them through one lock file, shared
# by every row's /tmp.
touch "$work/kernel-setting.lock"
chmod 0644 "$work/kernel-setting.lock"
echo "fresh_check: Debian 12 made in $((SECONDS - started)) s" >&2

# The commands of README's Install section, as root types them.
install_commands() {
  sed -n '/^## Install$/,/^## /p' "$top/README.md" | sed -n 's/^    //p' | sed 's/ *#.*$//'
}

# What each row runs inside its system, from the clone's folder.
row_command() {
  case $1 in
    run) echo 'bash scripts/run.sh --version' ;;
    test) echo 'bash scripts/test.sh' ;;
    install) install_commands
      echo 'callwright --version && man -w callwright' ;;
    windows) echo 'bash scripts/windows_build.sh && bash scripts/windows_test.sh' ;;
    web) echo 'bash scripts/web_build.sh && bash scripts/web_test.sh' ;;
    dos) echo 'bash scripts/dos_build.sh' ;;
    pictures) echo 'bash scripts/pictures.sh' ;;
    *) return 1 ;;
  esac
}

# Runs a row's commands in its own overlay and namespaces, bounded in time.
run_row() {
  local row=$1 root="$work/$1"
  mkdir -p "$root/upper" "$root/work" "$root/merged"
  timeout -k 30 1200 unshare --mount --pid --fork --kill-child --propagation private bash -s "$row" "$base" "$root" \
    "$work/kernel-setting.lock" "$(declare -f row_command install_commands)" "$top" \
    >"$logs/$row.log" 2>&1 <<'ROW'
set -euo pipefail
row=$1 base=$2 root=$3 lock=$4 top=$6
eval "$5"
merged="$root/merged"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$root/upper,workdir=$root/work" "$merged"
mount -t proc proc "$merged/proc"
mount --rbind /sys "$merged/sys"
mount --rbind /dev "$merged/dev"
touch "$merged/tmp/callwright-test-kernel-setting.lock"
mount --bind "$lock" "$merged/tmp/callwright-test-kernel-setting.lock"
inside() { chroot "$merged" env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
as_user() { chroot "$merged" su - tester -c "$1"; }
if [[ $row == user ]]; then
  # First the one install line, complete; root runs it; then the tests.
  if as_user 'cd callwright && bash scripts/test.sh' >"$root/first.log" 2>&1; then
    echo "the first run as the user passed without an install line" >&2
    exit 1
  fi
  cat "$root/first.log"
  line=$(sed -n "s/^Install them with:  su -c '\(.*\)'$/\1/p" "$root/first.log")
  [[ -n $line ]] || { echo "no install line was given" >&2; exit 1; }
  inside bash -c "export DEBIAN_FRONTEND=noninteractive; $line" >/dev/null
  as_user 'cd callwright && bash scripts/test.sh'
else
  while IFS= read -r command; do
    [[ -n $command ]] || continue
    echo "+ $command"
    inside bash -c "cd /root/callwright && $command"
  done < <(row_command "$row")
  if [[ $row == install && -n ${CALLWRIGHT_HOST_DEB:-} ]]; then
    cmp "$merged"/root/callwright/build-install/callwright_*.deb "$CALLWRIGHT_HOST_DEB"
  fi
fi
ROW
}

# The host's own package, for the install row to compare with.
export CALLWRIGHT_HOST_DEB=${CALLWRIGHT_HOST_DEB:-}
pids=()
for row in "${rows[@]}"; do
  if [[ $row != user ]] && ! row_command "$row" >/dev/null; then
    echo "fresh_check: no row $row" >&2
    exit 1
  fi
  (
    begun=$SECONDS
    if run_row "$row"; then
      echo "fresh_check: $row passed in $((SECONDS - begun)) s" >&2
    else
      echo "fresh_check: $row FAILED after $((SECONDS - begun)) s; its last lines:" >&2
      tail -n 40 "$logs/$row.log" | sed "s/^/  $row: /" >&2
      exit 1
    fi
  ) &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
echo "fresh_check: all rows ended after $((SECONDS - started)) s" >&2
exit $failed
