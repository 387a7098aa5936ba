# DOS: CALLWRIT.EXE, the linked image (one segment, from offset 100h) inside an
# EXE header, at the top of the build folder.
find_program(CALLWRIGHT_NASM nasm REQUIRED)
set(CALLWRIGHT_DOS_EXE ${CMAKE_BINARY_DIR}/CALLWRIT.EXE)
add_custom_command(OUTPUT ${CALLWRIGHT_DOS_EXE}
  COMMAND ${CALLWRIGHT_NASM} -f bin "-DIMAGE=\"$<TARGET_FILE:callwright>\""
    -o ${CALLWRIGHT_DOS_EXE} ${PROJECT_SOURCE_DIR}/dos/exe_header.asm
  DEPENDS callwright ${PROJECT_SOURCE_DIR}/dos/exe_header.asm
  COMMENT "Putting the EXE header around the DOS image" VERBATIM)
add_custom_target(callwright_dos_exe ALL DEPENDS ${CALLWRIGHT_DOS_EXE})

# The zip: CALLWRIT.EXE, how to run it (in three files of a screen each,
# which TYPE shows whole, as DOSBox has no MORE) and the licence, with
# DOS's 8.3 names and CR LF line ends, at the top of the zip (DOS's unzip
# tools make no folders unless told).
install(FILES ${CALLWRIGHT_DOS_EXE} DESTINATION .)
foreach(part "" 2 3)
  configure_file(${PROJECT_SOURCE_DIR}/app/README${part}-DOS.txt README${part}.TXT @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README${part}.TXT DESTINATION .)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.TXT DESTINATION .)
include(${PROJECT_SOURCE_DIR}/packaging/zip.cmake)
callwright_zip(dos OFF)
