# The device visitors over up to a million test devices: the parallel evaluation visit by
# thread count and multiplicity, and the serial status pass.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_devices_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices/devices_bench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
    PRIVATE voltaic::solver
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support ${CMAKE_CURRENT_LIST_DIR}/support)
endif()
