# Tests of morvane-batch; included from this folder's CMakeLists.txt.
if(TARGET morvane-batch)
  morvane_test(batch_units_test ${CMAKE_CURRENT_LIST_DIR}/batch_units_test.cpp)
  target_link_libraries(batch_units_test PRIVATE morvane_batch)
endif()
