# The manual pages, made at build time by help2man from each program's --help and --version, so
# that they say what the help says; installed into share/man/man1. A cross build cannot run the
# programs it makes, so it goes without them.
find_program(MORVANE_HELP2MAN help2man)
if(CMAKE_CROSSCOMPILING OR NOT MORVANE_HELP2MAN)
  if(NOT CMAKE_CROSSCOMPILING)
    message(STATUS "help2man not found: no manual pages (Debian package help2man)")
  endif()
  return()
endif()

set(MORVANE_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(pages "")
set(what_morvane "converts a level into a model file")
set(what_morvane-batch "converts every level below a folder")
set(what_ogfinfo "lists and checks a model file")
set(what_ogf2gltf "exports a model file as binary glTF 2.0")
set(what_ogf2png "draws a picture of a model file")
set(what_mklevel "writes a synthetic level")
foreach(program morvane morvane-batch ogfinfo ogf2gltf ogf2png mklevel)
  set(page ${MORVANE_MAN_DIR}/${program}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVANE_MAN_DIR}
    COMMAND ${MORVANE_HELP2MAN} --no-info --no-discard-stderr --section=1
            --source=morvane --version-string=${PROJECT_VERSION}
            "--name=${what_${program}}"
            --output=${page} $<TARGET_FILE:${program}>
    DEPENDS ${program}
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  list(APPEND pages ${page})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${pages})
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
