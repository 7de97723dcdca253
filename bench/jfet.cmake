# The JFET: its evaluation per device and region and in parallel banks (jfet/jfet_bench.cpp);
# jfet/stage_bench.sh runs common-source stages through the program beside ngspice.
if(TARGET devpack::jfet)
  osprey_add_bench(devpack_jfet_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/jfet/jfet_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/device_bank.cpp
    PRIVATE devpack::jfet voltaic::solver osprey::osprey)
endif()
