# The source functions over a transient's time points: 1000 pulse, sine and PWL sources, and one
# Laplace source of each form. ngspice_sources.sh times ngspice on the same sources.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_sources_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sources/sources_bench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
    PRIVATE voltaic::solver
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support ${CMAKE_CURRENT_LIST_DIR}/support)
endif()
