# The header-only libraries of the host (CLI11, nlohmann-json) for a cross build. Only their own
# folders are made visible, through links in the build folder, so that no other header of the
# host reaches the cross compiler.
function(morvane_host_headers)
  set(root ${PROJECT_BINARY_DIR}/host-headers)
  set(include ${root}/include)
  file(MAKE_DIRECTORY ${include})
  foreach(dir CLI nlohmann)
    if(EXISTS /usr/include/${dir} AND NOT EXISTS ${include}/${dir})
      file(CREATE_LINK /usr/include/${dir} ${include}/${dir} SYMBOLIC)
    endif()
  endforeach()
  # Package files that find_package finds, naming the linked folder and nothing else.
  foreach(pkg IN ITEMS "CLI11;CLI11::CLI11;2.0" "nlohmann_json;nlohmann_json::nlohmann_json;3.0")
    list(GET pkg 0 name)
    list(GET pkg 1 target)
    list(GET pkg 2 version)
    set(dir ${root}/cmake/${name})
    file(WRITE ${dir}/${name}Config.cmake
      "if(NOT TARGET ${target})\n"
      "  add_library(${target} INTERFACE IMPORTED)\n"
      "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include})\n"
      "endif()\n")
    file(WRITE ${dir}/${name}ConfigVersion.cmake
      "set(PACKAGE_VERSION ${version})\n"
      "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
    set(${name}_DIR ${dir} CACHE PATH "" FORCE)
  endforeach()
endfunction()
