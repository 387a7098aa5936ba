#!/usr/bin/env bash
# Checks that the POSIX build calls nothing of the system but POSIX.1-2008
# with its X/Open (XSI) part, and Linux's own calls only where they are
# named below, each behind a check with a POSIX fallback. It reads the
# undefined symbols of the objects the program is made of (the C++
# library's own are its business), as built with the normal toolchain:
#   1. as shipped, with the Linux extras: POSIX, the extras and the C++
#      runtime's symbols, nothing else;
#   2. with every extra off (CALLWRIGHT_LINUX_EXTRAS=OFF): POSIX and the
#      runtime alone, and the tests run, so the fallbacks are tested too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$test_packages binutils"

# The POSIX.1-2008 (XSI) functions and objects the program uses. A call
# not here fails the check: look it up in POSIX, and add it if it is there.
posix="close closedir faccessat fchmod fchown fcntl fdopendir fflush fprintf fputs fstat fstatat
fsync ftruncate futimens fwrite getenv geteuid getpid getppid getrlimit ioctl isatty kill linkat localtime_r
mbrtowc memchr memcmp memcpy memmove memset mlockall munlockall nl_langinfo open openat pipe poll posix_fallocate
pread pwrite raise read readdir readlinkat renameat setlocale setrlimit sigaction sigaddset
sigaltstack sigdelset sigemptyset sigfillset signal sigprocmask snprintf stat stderr stdout strcmp strrchr
strerror strlen strncmp strtol tcflush tcgetattr tcsetattr time tolower uname unlinkat wcrtomb
write"
# Linux's calls beyond POSIX, each behind CALLWRIGHT_LINUX_EXTRAS.
extras="fallocate fgetxattr flistxattr fremovexattr fsetxattr getxattr getrandom prctl"
# What the linker, the compiler's own runtime and the C library's macros stand for
# (errno, MB_CUR_MAX, SIGRTMIN), not calls of the system.
runtime='^(_GLOBAL_OFFSET_TABLE_|_Unwind_.*|__cxa_.*|__gxx_personality_v0|__dso_handle|__stack_chk_fail|__errno_location|__ctype_get_mb_cur_max|__libc_current_sigrtm(in|ax))$'

# The undefined C symbols of the objects and libraries the program is
# linked from, in a build folder, as its own link command names them: a
# library added to the program is read without being named here.
undefined() {
  local inputs
  inputs=$(ninja -C "$1" -t commands app/callwright | tail -n 1 | tr ' ' '\n' | grep -E '\.(o|a)$' |
    sort -u | sed "s|^|$1/|")
  # shellcheck disable=SC2086
  nm -u $inputs 2>/dev/null | awk 'NF == 2 {print $2}' | grep -v '^_Z' | sort -u
}

# Fails on any symbol of the build that is not allowed.
check() {
  local build=$1 allowed=$2 found=0
  while read -r symbol; do
    [[ -z "$symbol" ]] && continue
    if [[ " $(echo $allowed) " == *" $symbol "* ]] || [[ "$symbol" =~ $runtime ]]; then continue; fi
    echo "$build calls $symbol, which is neither POSIX nor a Linux extra behind its check" >&2
    found=1
  done < <(undefined "$build")
  return $found
}

shipped="$top/build-posix"
cmake -S "$top" -B "$shipped" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLWRIGHT_TESTS=OFF >/dev/null
cmake --build "$shipped" --target callwright >/dev/null
check "$shipped" "$posix $extras"

bare="$top/build-posix-only"
bash "$top/scripts/lib/configure_tests.sh" "$bare" -DCALLWRIGHT_LINUX_EXTRAS=OFF
cmake --build "$bare" >/dev/null
check "$bare" "$posix"
# The DOS build's tests run there too, against the DOS program as it is
# built now, unless they are off (CALLWRIGHT_DOS_TESTS=0).
if [[ ${CALLWRIGHT_DOS_TESTS:-1} != 0 ]]; then
  CALLWRIGHT_DOS_PROGRAM=$(bash "$top/scripts/dos_build.sh" | tail -n 1)
  export CALLWRIGHT_DOS_PROGRAM
fi
ctest --test-dir "$bare" -j "$(nproc)" --timeout 600 --output-on-failure </dev/null >"$bare/ctest.log" ||
  { tail -n 60 "$bare/ctest.log" >&2; exit 1; }
echo "callwright calls POSIX.1-2008 and its named Linux extras alone, and passes its tests without them"
