# Writing results: the repository against the punch writer and against raw fwrite, the
# allocations per point, and eight processes sharing one repository.
if(TARGET libresdb AND TARGET libpch)
  osprey_add_bench(resdb_write
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resdb/resdb_write_bench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
    PRIVATE results::resdb data::pch TBB::tbb
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/support)
endif()
