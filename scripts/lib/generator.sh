# Sourced by the scripts that configure a build folder with Ninja.
# shellcheck shell=bash

# A folder configured before with another generator cannot be reused:
# its cache is dropped, so that it starts afresh.
forgetOtherGenerator() {
  local build=$1
  if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
}
