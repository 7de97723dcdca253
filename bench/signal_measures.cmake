# The signal-analysis measures: tsnr's fit, the FIR filter and the AC gain figures over long
# records, and the AC gain of two poles through the program beside ngspice -b's .meas ac.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_signal_measures_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/signal_measures/signal_measures_bench.cpp
    PRIVATE voltaic::solver osprey::osprey)
  target_compile_definitions(voltaic_signal_measures_bench
    PRIVATE OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}")
endif()
