# CALLWRIT.EXE: the linked image (one segment, from offset 100h) inside an
# EXE header, at the top of the build folder.
find_program(CALLWRIGHT_NASM nasm REQUIRED)
set(CALLWRIGHT_DOS_EXE ${CMAKE_BINARY_DIR}/CALLWRIT.EXE)
add_custom_command(OUTPUT ${CALLWRIGHT_DOS_EXE}
  COMMAND ${CALLWRIGHT_NASM} -f bin "-DIMAGE=\"$<TARGET_FILE:callwright>\""
    -o ${CALLWRIGHT_DOS_EXE} ${PROJECT_SOURCE_DIR}/dos/exe_header.asm
  DEPENDS callwright ${PROJECT_SOURCE_DIR}/dos/exe_header.asm
  COMMENT "Putting the EXE header around the DOS image" VERBATIM)
add_custom_target(callwright_dos_exe ALL DEPENDS ${CALLWRIGHT_DOS_EXE})
