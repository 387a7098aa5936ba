# A zip of the program for a system without packages (Windows, DOS), named
# callwright-<version>-<SYSTEM>, its dates the release's. The caller says
# first what it holds (install()) and whether it has one folder at its top.
# Usage: callwright_zip(SYSTEM TOPLEVEL_FOLDER)
macro(callwright_zip system toplevel)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME callwright)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME callwright-${PROJECT_VERSION}-${system})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ${toplevel})
  include(${PROJECT_SOURCE_DIR}/packaging/release_date.cmake)
  include(CPack)
endmacro()
