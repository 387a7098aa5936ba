# Builds CALLWRIT.EXE for DOS on a 386 or later with Debian's clang 14 and
# ld.lld 14: 16-bit code (-m16, which runs in real mode with 32-bit
# registers), freestanding, with libstdc++'s headers (lib32stdc++-12-dev,
# libc6-dev-i386) and the small runtime in dos/ in place of a C library.
# The program is one 64 KB segment, as a .COM is; dos/exe_header.asm (nasm)
# puts an EXE header around it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Only these headers: libstdc++'s for 32-bit x86, clang's own, and the C
# library's declarations (the runtime defines what is used of them), not
# whatever else the build machine has in /usr/local/include or
# /usr/include/c++/v1. Registers pass the first three arguments, which
# saves a sixth of the code.
execute_process(COMMAND clang-14 -print-resource-dir OUTPUT_VARIABLE CALLWRIGHT_CLANG_RESOURCES
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CALLWRIGHT_DOS_INCLUDES "-nostdinc -nostdinc++ -isystem /usr/include/c++/12 \
-isystem /usr/include/x86_64-linux-gnu/c++/12/32 -isystem ${CALLWRIGHT_CLANG_RESOURCES}/include \
-isystem /usr/include -isystem /usr/include/x86_64-linux-gnu")
set(CALLWRIGHT_DOS_FLAGS "-m16 -march=i386 -ffreestanding -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -mno-red-zone -mregparm=3 \
${CALLWRIGHT_DOS_INCLUDES}")
set(CMAKE_C_FLAGS_INIT "${CALLWRIGHT_DOS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${CALLWRIGHT_DOS_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics \
-fno-use-cxa-atexit")
# Every build type is built for size: CMake's own flags for each (-O3 for
# Release) would come after the toolchain's, so they are replaced.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/i386-dos-flags.cmake)
# The segment's layout (dos/segment.ld) comes with the runtime, as a link
# option of its own (a path here would be split at its blanks).
# Functions that compiled to the same code are kept once (the same
# template for two types, a constructor and its twin), where no address of
# theirs is compared (--icf=safe reads the compiler's address-significance
# tables), and strings that end another are merged into it (-O2): 384 bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -fuse-ld=lld-14 -Wl,--gc-sections \
-Wl,--icf=safe -Wl,-O2 -Wl,--build-id=none -Wl,-u,_start -Wl,--oformat=binary \
-Wl,-Map=callwright.map")
set(CALLWRIGHT_SYSTEM dos CACHE STRING "The system built for" FORCE)
