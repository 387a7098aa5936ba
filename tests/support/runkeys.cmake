# RUNKEYS.COM, the keyboard player that runs CALLWRIT.EXE in DOSBox for the
# DOS build's tests and its memory benchmark: built with nasm into the
# including folder's build folder, its path in CALLWRIGHT_RUNKEYS.
find_program(CALLWRIGHT_NASM nasm REQUIRED)
set(CALLWRIGHT_RUNKEYS ${CMAKE_CURRENT_BINARY_DIR}/RUNKEYS.COM)
add_custom_command(OUTPUT ${CALLWRIGHT_RUNKEYS}
  COMMAND ${CALLWRIGHT_NASM} -f bin -o ${CALLWRIGHT_RUNKEYS}
    ${PROJECT_SOURCE_DIR}/tests/support/runkeys.asm
  DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/runkeys.asm VERBATIM)
add_custom_target(callwright_runkeys_${CALLWRIGHT_RUNKEYS_FOR} ALL DEPENDS ${CALLWRIGHT_RUNKEYS})
