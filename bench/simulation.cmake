# The simulation driver's job walkers beside the parse of the same netlist, and the Monte Carlo
# state file.
if(TARGET voltaic::solver AND TARGET granite_parser_voltaic3_core)
  osprey_add_bench(voltaic_simulation_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/simulation/walkers_bench.cpp
    PRIVATE voltaic::solver granite_parser_voltaic3_core)
endif()

# Tasks: a parent's set-up beside its sweep-point child tasks on the shared circuit.
if(TARGET voltaic::solver AND TARGET granite_parser_voltaic3_core)
  osprey_add_bench(voltaic_task_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/simulation/task_bench.cpp
    PRIVATE voltaic::solver granite_parser_voltaic3_core
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support ${CMAKE_CURRENT_LIST_DIR}/../engine/circuit/test
                    ${CMAKE_CURRENT_LIST_DIR}/../engine/simulation/test)
endif()
