# Refuses a quoted include that climbs with "../": the include views keep each layer and tool to
# its own folders, but a path relative to the including file would reach past them.
#   cmake -DROOT=<folder> -P include_fence.cmake     checks every C++ file below ROOT
#   cmake -DPLANT=<folder> -P include_fence.cmake    plants such an include there, then checks
if(PLANT)
  file(WRITE ${PLANT}/tools/one/planted.cpp "#include \"../two/two.h\"\n")
  set(ROOT ${PLANT})
endif()
set(bad "")
foreach(area src tools tests fuzz bench)
  file(GLOB_RECURSE files ${ROOT}/${area}/*.cpp ${ROOT}/${area}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line ${lines})
      list(APPEND bad "${f}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(bad)
  # One line each, as STATUS prints them (an error message is wrapped).
  foreach(line ${bad})
    message(STATUS "${line}")
  endforeach()
  message(FATAL_ERROR "an include climbs out of its folder with \"../\"")
endif()
