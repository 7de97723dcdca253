# The bipolar transistor: its evaluation per device and in parallel banks (bjt/bjt_bench.cpp),
# and common-emitter stages through the run command beside ngspice -b (bjt/ce_stages_bench.sh,
# run by hand).
if(TARGET devpack::bjt)
  osprey_add_bench(devpack_bjt_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bjt/bjt_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/device_bank.cpp
    PRIVATE devpack::bjt voltaic::solver osprey::osprey)
endif()
