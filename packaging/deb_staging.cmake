# Runs inside cpack after the install into the staging folder and before the
# .deb is made: adds what Debian's policy asks of a package's documentation
# and compresses the manual page as Debian does (gzip -9n, no name or time
# stamp in the header, so the package is reproducible).
set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${staging}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_CALLWRIGHT_PACKAGING_DIR}/copyright" "${doc}/copyright")

find_program(GZIP gzip REQUIRED)
function(gzip_into source target)
  execute_process(COMMAND "${GZIP}" -9n -c "${source}" OUTPUT_FILE "${target}"
    COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()
gzip_into("${CPACK_CALLWRIGHT_PACKAGING_DIR}/changelog" "${doc}/changelog.gz")

file(GLOB pages "${staging}/share/man/man*/*.[0-9]")
foreach(page IN LISTS pages)
  gzip_into("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()
