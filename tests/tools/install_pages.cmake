# Installs the build into a scratch prefix and checks that every program has its manual page in
# share/man/man1 beside it in bin.
#   cmake -DBUILD=<build folder> -DPREFIX=<scratch folder> -P install_pages.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(program morvane morvane-batch ogfinfo ogf2gltf ogf2png mklevel)
  if(NOT EXISTS ${PREFIX}/bin/${program})
    message(FATAL_ERROR "${program} is not installed")
  endif()
  if(NOT EXISTS ${PREFIX}/share/man/man1/${program}.1)
    message(FATAL_ERROR "${program} has no manual page in share/man/man1")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
