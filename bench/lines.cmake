# The lossless line in the time domain: 100 lines whose delay is far longer than the step;
# bench/lines/ngspice_lines.sh times the same circuit in ngspice.
if(TARGET devpack::common)
  osprey_add_bench(lines_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/lines/lines_bench.cpp
    PRIVATE devpack::common
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support)
endif()
