# The solver circuit at scale: set-up phases on resistor meshes and RC ladders of test devices,
# memory per reserved entry, and one Newton load beside a plain loop.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_engine_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/engine_bench.cpp
    PRIVATE voltaic::solver
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support ${CMAKE_CURRENT_LIST_DIR}/../engine/circuit/test)
endif()
