# Visualisation file contexts: the complex sweep's views beside a plain loop, the transient
# context's thinning, resampling and summing with their allocations counted, and a file of 1e4
# transient contexts written and reopened.
if(TARGET libwavx)
osprey_add_bench(wavx_contexts_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wavx_contexts/wavx_contexts_bench.cpp PRIVATE results::wavx)
endif()
