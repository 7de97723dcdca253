# The Fourier measure: its finalize over a number of kept samples, and a 1 kHz sine's transient
# with .FOUR through the program beside the same run without it and beside ngspice -b's .four.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_fourier_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fourier/fourier_bench.cpp
    PRIVATE voltaic::solver osprey::osprey)
  target_compile_definitions(voltaic_fourier_bench PRIVATE OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}")
endif()
