# Windows: the zip of the exe, how to run it, and the licence (cpack -G ZIP).
# Text files get CR LF line ends, as Windows' own editors expect.
install(TARGETS callwright RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/app/README-WINDOWS.txt README-WINDOWS.txt @ONLY
  NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-WINDOWS.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE
  DESTINATION .)

set(CPACK_STRIP_FILES ON)
# One folder, so that unpacking into Downloads scatters nothing.
include(${PROJECT_SOURCE_DIR}/packaging/zip.cmake)
callwright_zip(win64 ON)
