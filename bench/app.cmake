# The simulator end to end: the divider example through the run command, beside ngspice -b
# (Debian) on the same circuit.
if(TARGET voltaic)
  osprey_add_bench(voltaic_app_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/app_bench.cpp
    PRIVATE osprey::osprey)
  target_compile_definitions(voltaic_app_bench PRIVATE
    OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}" OSPREY_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
endif()
