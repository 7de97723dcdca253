# Visualisation file statistics: vector statistics and histogram binning on 1e7 values against
# the fully sorted form, the experiment's correlation of 100 variables over 1e4 runs, and a Monte
# Carlo experiment of that size written as a compressed binary file.
if(TARGET libwavx)
osprey_add_bench(wavx_stats_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wavx_stats/wavx_stats_bench.cpp PRIVATE results::wavx)
endif()
