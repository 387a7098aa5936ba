# Builds callwright for a web browser: WebAssembly for wasm32-wasi with
# Debian's clang 14, wasi-libc and libc++ for wasm32 (packages clang-14,
# lld-14, wasi-libc, libc++-14-dev-wasm32, libc++abi-14-dev-wasm32,
# libclang-rt-14-dev-wasm32). A reactor module: the page starts it once and
# calls callwright_run() for each run. Debian's libc++abi for wasm32 has no
# exception runtime, so the build has none: a throw fails to compile.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Only the wasm32 headers: with the sysroot at /usr, clang would also look
# in the build machine's own /usr/include/c++/v1 (Debian's libc++-14-dev)
# and /usr/local/include, whose headers are not for this target.
execute_process(COMMAND clang-14 -print-resource-dir OUTPUT_VARIABLE CALLWRIGHT_CLANG_RESOURCES
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CALLWRIGHT_WASM_INCLUDES
  "-nostdinc -nostdinc++ -isystem /usr/include/wasm32-wasi/c++/v1 -isystem ${CALLWRIGHT_CLANG_RESOURCES}/include -isystem /usr/include/wasm32-wasi")
set(CMAKE_C_FLAGS_INIT "${CALLWRIGHT_WASM_INCLUDES}")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions ${CALLWRIGHT_WASM_INCLUDES}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -Wl,--strip-debug")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CALLWRIGHT_SYSTEM browser CACHE STRING "The system built for" FORCE)
# LLVM's archiver: wasm-ld reads only archives with an index it knows,
# which GNU ar does not write for wasm objects (package llvm-14).
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
