# The DC analyses at scale on the solver circuit: an operating point of a supply mesh and a
# 1000-point DC sweep; bench/dc/ngspice_dc.sh times the same circuits in ngspice.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_dc_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dc/dc_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/newton/allocation_counter.cpp
    PRIVATE voltaic::solver
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support ${CMAKE_CURRENT_LIST_DIR}/../engine/circuit/test
                    ${CMAKE_CURRENT_LIST_DIR}/../engine/analyses/test
                    ${CMAKE_CURRENT_LIST_DIR}/newton)
endif()
