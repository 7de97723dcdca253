# Visualisation file benchmarks: 1e8 doubles written and read as text, binary and compressed
# binary beside gzip and zcat on the same bytes, opening a file of 1e5 contexts, the first read
# of a 1e6-point vector, and thinning 1e7 points.
if(TARGET libwavx)
osprey_add_bench(wavx_io_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wavx_io/wavx_io_bench.cpp PRIVATE results::wavx)
endif()
