# Native-dialect parsing throughput: generated netlists of 10k, 100k and 1M resistor lines,
# scanned and parsed into a tree (lines per second and the process's peak memory).
if(TARGET granite_parser_voltaic3_core)
  osprey_add_bench(granite_parser_voltaic3_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/voltaic3_parse_bench.cpp
    PRIVATE granite_parser_voltaic3_core)
endif()
