# Read by CMake after its own defaults for each build type: the DOS build
# is built for size whatever the type, for the program and its stack and
# heap share one 64 KB segment.
foreach(type RELEASE MINSIZEREL RELWITHDEBINFO DEBUG)
  set(CMAKE_CXX_FLAGS_${type}_INIT "-Oz -DNDEBUG")
  set(CMAKE_C_FLAGS_${type}_INIT "-Oz -DNDEBUG")
endforeach()
