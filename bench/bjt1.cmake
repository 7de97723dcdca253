# The second bipolar family: its evaluation per device and in parallel banks
# (bjt1/bjt1_bench.cpp); the common-emitter stages through the run command beside ngspice are
# bjt/ce_stages_bench.sh with LEVEL=1 (run by hand).
if(TARGET devpack::bjt1)
  osprey_add_bench(devpack_bjt1_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bjt1/bjt1_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/device_bank.cpp
    PRIVATE devpack::bjt1 voltaic::solver osprey::osprey)
endif()
