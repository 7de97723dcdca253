# The basic elements at circuit scale and the CSDF writer's throughput.
if(TARGET devpack::common AND TARGET csdf_writer_core)
  osprey_add_bench(passive_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/passive/passive_bench.cpp
    PRIVATE devpack::common csdf_writer_core
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support)
endif()
