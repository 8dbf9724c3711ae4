# The manual pages of both programs, made by help2man from their --help and --version at build
# time, so that they say what the programs do (exit statuses included); data/man/PROGRAM.h2m adds
# the name line and the examples. The pages are gzipped as Debian installs them.
find_program(HELP2MAN help2man REQUIRED)
set(SONBROOK_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(SONBROOK_MAN_PAGES "")
foreach(program IN ITEMS sonbrook sonbrook-convert)
  set(page ${SONBROOK_MAN_DIR}/${program}.1)
  set(additions ${PROJECT_SOURCE_DIR}/data/man/${program}.h2m)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SONBROOK_MAN_DIR}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/help2man_page.sh ${HELP2MAN} $<TARGET_FILE:${program}> ${additions} ${page}
    DEPENDS ${program} ${additions} ${CMAKE_CURRENT_LIST_DIR}/help2man_page.sh
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  list(APPEND SONBROOK_MAN_PAGES ${page})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${SONBROOK_MAN_PAGES})
