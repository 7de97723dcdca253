# The level 1 MOSFET: its evaluation per device and region and in parallel banks
# (mos1/mos1_bench.cpp).
if(TARGET devpack::mos123)
  osprey_add_bench(devpack_mos123_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mos1/mos1_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/device_bank.cpp
    PRIVATE devpack::mos123 voltaic::solver osprey::osprey)
endif()
