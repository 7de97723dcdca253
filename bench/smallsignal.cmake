# The small-signal analyses end to end on RC ladders, beside ngspice -b (Debian) on the same
# circuits.
if(TARGET voltaic)
  osprey_add_bench(voltaic_smallsignal_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/smallsignal/smallsignal_bench.cpp
    PRIVATE osprey::osprey)
  target_compile_definitions(voltaic_smallsignal_bench PRIVATE OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}")
endif()
