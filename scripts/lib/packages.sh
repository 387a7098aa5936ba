# The Debian packages each command of the README needs, the commands it
# runs included, so that a normal user is given one complete install line
# and never a second. Sourced by the scripts; `needs LIST` checks a list.
# shellcheck shell=bash
run_packages="cmake g++ make"
install_packages="cmake g++ make man-db dpkg"
dos_build_packages="cmake ninja-build clang-14 lld-14 lib32stdc++-12-dev libc6-dev-i386 nasm"
# The tests' own build: GoogleTest, libvterm, the FUSE disk of their own,
# and nasm for the DOS tests' keyboard player.
test_build_packages="cmake g++ ninja-build libgtest-dev libvterm-dev fuse3 libfuse3-dev nasm"
# QEMU, Debian's kernel and busybox make the tests' own VM, where the rows
# that need other kernel settings than the machine's run.
test_packages="$test_build_packages $dos_build_packages valgrind man-db dpkg lintian locales
fusefat dosfstools e2fsprogs btrfs-progs strace dosbox unzip xvfb xdotool mtools clang-format
qemu-system-x86 linux-image-amd64 busybox-static cpio"
windows_build_packages="cmake ninja-build g++-mingw-w64-x86-64-posix googletest"
windows_test_packages="$windows_build_packages $test_build_packages wine wine64 tmux"
# llvm-14 for llvm-ar and llvm-ranlib: wasm-ld reads only archives with an
# index it knows. Node.js with npm, from Debian, where the machine has no
# npm of its own (a Node.js from elsewhere brings one that Debian's npm
# would conflict with).
web_build_packages="cmake ninja-build clang-14 lld-14 llvm-14 wasi-libc libc++-14-dev-wasm32
libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 binaryen"
command -v npm >/dev/null || web_build_packages="$web_build_packages nodejs npm"
# Debian's libc++-14-dev too: the build takes only the wasm32 headers,
# whatever else the machine has. Xvfb and xdotool for Firefox in a window
# of its own, typed at as a user types, and ImageMagick to take its
# window's pixels; poppler-utils to render a printed page. A D-Bus session
# with AT-SPI, and Python's bindings to it, to read Firefox's accessibility
# tree as a screen reader does.
web_test_packages="$web_build_packages $test_build_packages chromium firefox-esr fonts-dejavu-core
libc++-14-dev xvfb xdotool poppler-utils imagemagick dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0"
# The real terminals, under Xvfb with Mesa's software GL for the ones that
# draw with OpenGL, screenshots by ImageMagick; the Linux console in the
# tests' own VM, QEMU booting Debian's kernel from an initramfs of busybox.
terminals_test_packages="$test_build_packages xvfb xdotool imagemagick fonts-dejavu-core
libgl1-mesa-dri xterm xfce4-terminal kitty alacritty rxvt-unicode qemu-system-x86
linux-image-amd64 busybox-static cpio"
pictures_packages="cmake g++ ninja-build"
release_packages="$install_packages ninja-build $windows_build_packages $dos_build_packages
$web_build_packages"

needs() {
  # shellcheck disable=SC2086
  bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh" $1
}
