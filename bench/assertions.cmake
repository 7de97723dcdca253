# Assertions: integral assertions, device-centric power assertions and net-assertion rules in a
# transient, each run through the program beside the same netlist without them (ngspice has no
# peer feature); and, in process, the finalisation of integral assertions and the ageing rows
# of a store-mode report.
if(TARGET voltaic)
  osprey_add_bench(voltaic_assertions_program_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/assertions/assertions_program_bench.cpp
    PRIVATE osprey::osprey)
  target_compile_definitions(voltaic_assertions_program_bench
    PRIVATE OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}")
endif()
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_assertions_report_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/assertions/assertions_report_bench.cpp
    PRIVATE voltaic::solver)
endif()
