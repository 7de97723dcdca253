# Expression scanning and parsing throughput (distinct texts per second); the evaluation cost of
# compiled expressions with their derivatives beside hand-written C++ (nanoseconds and
# allocations per evaluation); compile time per term of growing texts.
if(TARGET libgranite_params)
  osprey_add_bench(granite_params_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/params/expression_parse_bench.cpp
    PRIVATE granite::params granite_params_internal)
  osprey_add_bench(granite_params_eval_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/params/expression_eval_bench.cpp
    PRIVATE granite::params granite_params_internal)
endif()
