# Framework benchmarks: named events and the fast exponential.
if(TARGET libosprey)
osprey_add_bench(osprey_event_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework/event_bench.cpp PRIVATE osprey::osprey)
osprey_add_bench(osprey_fastexp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework/fastexp_bench.cpp PRIVATE osprey::osprey)
endif()
