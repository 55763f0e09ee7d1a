# Tests of the level generator; included from this folder's CMakeLists.txt.
if(TARGET mklevel_lib)
  morvane_test(mklevel_test ${CMAKE_CURRENT_LIST_DIR}/mklevel_test.cpp)
  target_link_libraries(mklevel_test PRIVATE mklevel_lib)
endif()
