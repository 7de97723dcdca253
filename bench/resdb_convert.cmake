# Converting a repository: one transient set into punch and SDF files at 1 to 8 workers, beside
# the same signals written directly with the punch library.
if(TARGET libresdb2xxx)
  osprey_add_bench(resdb_convert
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resdb/resdb_convert_bench.cpp
    PRIVATE results::resdb2xxx results::resdb data::pch TBB::tbb)
endif()
