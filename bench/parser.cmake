# Native-dialect parsing: generated netlists of 10k, 100k and 1M resistor lines, in process and
# side by side with ngspice -b on the same file (lines per second, peak memory, ratios).
if(TARGET granite_parser_voltaic3_core)
  osprey_add_bench(granite_parser_voltaic3_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/voltaic3_parse_bench.cpp
    PRIVATE granite_parser_voltaic3_core)
endif()
