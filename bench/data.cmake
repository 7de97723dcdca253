# Data file library benchmarks: reading one signal of 1e6 points from a punch and a probe data
# file, and 1e5 inserts into the ageing store.
if(TARGET libpch AND TARGET libpsdat AND TARGET libagedb)
osprey_add_bench(data_punch_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/data/punch_read_bench.cpp PRIVATE data::pch)
osprey_add_bench(data_psdat_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/data/psdat_read_bench.cpp PRIVATE data::psdat)
osprey_add_bench(data_agedb_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/data/agedb_insert_bench.cpp PRIVATE data::agedb)
endif()
