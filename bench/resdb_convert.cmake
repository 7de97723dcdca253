# Converting a repository: one transient set into punch and SDF files at 1 to 8 workers, beside
# the same signals written directly with the punch library.
if(TARGET libresdb2xxx)
  osprey_add_bench(resdb_convert
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resdb/resdb_convert_bench.cpp
    PRIVATE results::resdb2xxx results::resdb data::pch TBB::tbb)
  # The converter tool beside the library, run as a program on the same repository.
  if(TARGET resdb2xxx)
    target_compile_definitions(resdb_convert PRIVATE RESDB2XXX_TOOL="$<TARGET_FILE:resdb2xxx>")
    add_dependencies(resdb_convert resdb2xxx)
  endif()
endif()
