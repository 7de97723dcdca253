# Expression scanning and parsing throughput (distinct texts per second).
if(TARGET libgranite_params)
  osprey_add_bench(granite_params_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/params/expression_parse_bench.cpp
    PRIVATE granite::params granite_params_internal)
endif()
