# POSIX: the binary and its manual page, installed; and a Debian package of
# them (cpack -G DEB).
include(GNUInstallDirs)
install(TARGETS callwright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/app/callwright.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Both an install and a package write their list of files to one name in
# the build folder. Made here, by whoever builds, it stays theirs: root's
# install writes it in place, and the package can still be built after it.
if(NOT EXISTS ${PROJECT_BINARY_DIR}/install_manifest.txt)
  file(TOUCH ${PROJECT_BINARY_DIR}/install_manifest.txt)
endif()

set(CALLWRIGHT_MAINTAINER "Callwright developers <callwright@users.noreply.github.com>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME callwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CALLWRIGHT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write a Qmodem mail-run script for one BBS account")
# Debian wants the extended description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A full-screen 80x25 text-mode program that asks twelve questions about"
  "one bulletin board account and writes WILDCAT.SCR, a ready-to-run"
  "Qmodem 5.x script for an automated QWK mail run.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The copyright file, the change log and the compressed manual page.
set(CPACK_CALLWRIGHT_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb_staging.cmake)
include(${PROJECT_SOURCE_DIR}/packaging/release_date.cmake)
include(CPack)
