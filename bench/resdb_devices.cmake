# The repository output's device values: 10^4 device records a point fired from parallel
# threads into the one handler that takes the output's lock.
if(TARGET voltaic_resdb)
  osprey_add_bench(resdb_devices
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resdb/resdb_devices_bench.cpp
    PRIVATE resdb_output_core TBB::tbb)
endif()
