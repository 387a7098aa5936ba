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
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -Wl,--strip-debug")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CALLWRIGHT_PLATFORM browser CACHE STRING "The system built for" FORCE)
