#!/usr/bin/env bash
# Tries each command of the README from nothing, where users start: a fresh
# Debian 12 (debootstrap's minimal system: no compiler, git, Node.js or
# sudo), made from this machine's own apt sources, with this tree cloned
# into /root and into a normal user's 0700 home. Each row runs in an
# overlay of its own over that one system, side by side with the others,
# in mount and process namespaces of its own: when a row ends, whatever
# it started is ended and whatever it mounted is gone, even if it failed.
# Each row's output is kept in build-fresh/ROW.log.
# Rows: the run command, the test command, the Install section as root
# types it (its package compared byte for byte with one built here), the
# Install section as the normal user types it, root only for its `su -c`
# lines, both ways in both orders and each removed again, the Windows,
# browser and DOS commands, the Windows and browser tests again with no
# locale at all, the pictures, and the test command as the normal user,
# who must first be given one install line, which root runs, and then pass.
# Usage (as root): scripts/fresh_check.sh [ROW...]   (every row by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh_check.sh makes and mounts a Debian system: run it as root" >&2
  exit 1
fi
source "$top/scripts/lib/packages.sh"
needs "debootstrap git util-linux"
rows=("$@")
[[ ${#rows[@]} -gt 0 ]] || rows=(run test install user-install windows web no-locale dos pictures user)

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
echo "fresh_check: Debian 12 made in $((SECONDS - started)) s" >&2

# The commands of README's Install section, block N of them (0 the
# packages, 1 the build, 2 the install into /usr/local, 3 the package, 4
# and 5 the removal of each), one a line, without their comments.
install_block() {
  sed -n '/^## Install$/,/^## /p' "$top/README.md" |
    awk -v want="$1" '/^    / { if (!inside) block++; inside = 1; if (block - 1 == want) print; next } { inside = 0 }' |
    sed 's/^    //; s/ *#.*$//'
}
# The section as root types it: packages, build, both ways.
install_commands() {
  local block
  for block in 0 1 2 3; do install_block "$block"; done
}

# What each row runs inside its system, from the clone's folder.
row_command() {
  case $1 in
    run) echo 'bash scripts/run.sh --version' ;;
    test) echo 'bash scripts/test.sh' ;;
    install) install_commands
      echo 'callwright --version && man -w callwright' ;;
    user-install) echo 'the Install section as the user' ;;
    no-locale) echo 'bash scripts/windows_build.sh && bash scripts/windows_test.sh'
      echo 'bash scripts/web_build.sh && bash scripts/web_test.sh' ;;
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
  # The row without a locale runs the Windows and the browser tests one
  # after the other.
  local limit=1200
  [[ $row != no-locale ]] || limit=2400
  timeout -k 30 "$limit" unshare --mount --pid --fork --kill-child --propagation private bash -s "$row" "$base" "$root" \
    "$(declare -f row_command install_commands install_block)" "$top" \
    >"$logs/$row.log" 2>&1 <<'ROW'
set -euo pipefail
row=$1 base=$2 root=$3 top=$5
eval "$4"
merged="$root/merged"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$root/upper,workdir=$root/work" "$merged"
mount -t proc proc "$merged/proc"
mount --rbind /sys "$merged/sys"
mount --rbind /dev "$merged/dev"
inside() { chroot "$merged" env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
as_user() { chroot "$merged" su - tester -c "$1"; }
# A README line as the user types it in the clone: a `su -c '...'` line
# runs its command as su gives it, as root with the user's PATH (su keeps
# it) in the user's folder; any other line runs as the user.
user_types() {
  local command=$1 quoted
  echo "+ $command"
  if [[ $command =~ ^su\ -c\ \'(.*)\'$ ]]; then
    quoted=${BASH_REMATCH[1]}
    chroot "$merged" env -i HOME=/root USER=root TERM=dumb DEBIAN_FRONTEND=noninteractive \
      PATH=/usr/local/bin:/usr/bin:/bin sh -c "cd /home/tester/callwright && $quoted"
  else
    as_user "cd callwright && $command"
  fi
}
user_types_block() {
  local command
  while IFS= read -r command; do user_types "$command"; done < <(install_block "$1")
}
# What the user finds installed: the program and its page, or neither.
user_finds() {
  if [[ $1 == both ]]; then
    as_user 'callwright --version && man -w callwright && test -x /usr/local/bin/callwright &&
      test -x /usr/bin/callwright'
  else
    as_user '! command -v callwright && ! man -w callwright' >/dev/null 2>&1 ||
      { echo "callwright is still installed after the removal" >&2; return 1; }
  fi
}
if [[ $row == user-install ]]; then
  # Packages and build; installed into /usr/local by root, then the
  # package built by the user and installed; both removed. Then again from
  # a new build, the package first and the install into /usr/local after.
  user_types_block 0
  user_types_block 1
  user_types_block 2
  user_types_block 3
  user_finds both
  user_types_block 4
  user_types_block 5
  user_finds neither
  as_user 'rm -rf callwright/build-install'
  user_types_block 1
  user_types_block 3
  user_types_block 2
  user_finds both
  user_types_block 4
  user_types_block 5
  user_finds neither
elif [[ $row == no-locale ]]; then
  # The Windows and browser tests as root types them with no LANG at all.
  while IFS= read -r command; do
    echo "+ $command"
    chroot "$merged" env -i HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c "cd /root/callwright && $command"
  done < <(row_command "$row")
elif [[ $row == user ]]; then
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
