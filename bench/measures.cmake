# Measures: the engine's levels at one point (serial beside parallel), and the measures of an
# RC ladder's transient through the program beside ngspice -b (Debian).
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_measures_levels_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/measures/measures_levels_bench.cpp
    PRIVATE voltaic::solver)
endif()
if(TARGET voltaic)
  osprey_add_bench(voltaic_measures_rc_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/measures/measures_rc_bench.cpp
    PRIVATE osprey::osprey)
  target_compile_definitions(voltaic_measures_rc_bench PRIVATE OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}")
endif()
