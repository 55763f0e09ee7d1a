# Tests of morvane-batch; included from this folder's CMakeLists.txt.
find_package(nlohmann_json 3 CONFIG REQUIRED)

# Its parts: text, trace scan, counts, level scan, summary and page; the output folder's plan.
foreach(name batch_units_test batch_plan_test)
  morvane_test(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE morvane_batch)
endforeach()

# The platform layer's child processes and folder lock (POSIX).
foreach(name batch_process_test)
  morvane_test(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
endforeach()

# End to end: the built programs' paths, as the batch finds them beside itself.
function(morvane_batch_test name)
  morvane_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(${name} PRIVATE
    MORVANE_BATCH_EXE="$<TARGET_FILE:morvane-batch>"
    MORVANE_CMAKE="${CMAKE_COMMAND}"
    MORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    OGF2GLTF_EXE="$<TARGET_FILE:ogf2gltf>"
    OGF2PNG_EXE="$<TARGET_FILE:ogf2png>")
  add_dependencies(${name} morvane-batch ogf2gltf ogf2png)
endfunction()
foreach(name batch_run_test batch_outputs_test batch_report_test)
  morvane_batch_test(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
endforeach()
