# Newton solver benchmarks over the Newton tests' fixture circuit: the loaders around their
# serial/parallel switch, a DC operating point with the time of each solver phase, a ladder
# transient with and without turbo and latency, Krylov against direct solves.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_newton_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/newton/newton_bench.cpp
      ${CMAKE_CURRENT_LIST_DIR}/newton/allocation_counter.cpp
      ${PROJECT_SOURCE_DIR}/engine/newton/test/fixture_circuit.cpp
    PRIVATE voltaic::solver
    PRIVATE_INCLUDE ${PROJECT_SOURCE_DIR}/engine/newton/test)
endif()
