# Vavo summaries: a resistor chain of 10^4 nets and resistors over 10^4 transient points, run
# through the program with and without the "vavo" output request.
if(TARGET voltaic)
  osprey_add_bench(voltaic_vavo_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/vavo/vavo_bench.cpp
    PRIVATE osprey::osprey)
  target_compile_definitions(voltaic_vavo_bench PRIVATE OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}")
endif()
