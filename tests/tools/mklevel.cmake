# Tests of the level generator; included from this folder's CMakeLists.txt. They decode and
# compare whole levels in the test's own code, so that code is optimized.
morvane_test(mklevel_test ${CMAKE_CURRENT_LIST_DIR}/mklevel_test.cpp)
target_link_libraries(mklevel_test PRIVATE mklevel_lib)
target_compile_options(mklevel_test PRIVATE -O1)
