# The MOSFET levels 2 and 3: their evaluation per device and region (mos23/mos23_bench.cpp) and
# inverter chains through the program beside ngspice (mos1/inverter_bench.sh with LEVEL).
if(TARGET devpack::mos123)
  osprey_add_bench(devpack_mos23_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mos23/mos23_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/device_bank.cpp
    PRIVATE devpack::mos123 voltaic::solver osprey::osprey)
endif()
