# Result publication: send_results over an RC ladder of test devices with device outputs.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_output_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/output/send_results_bench.cpp
    PRIVATE voltaic::solver
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support)
endif()
