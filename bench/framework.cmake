# Benchmarks of the framework.
osprey_add_bench(fastexp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fastexp_bench.cpp PRIVATE osprey::osprey)
