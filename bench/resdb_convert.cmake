# Converting a repository: one transient set into punch, SDF and visualisation files at 1 to 8
# workers, beside the same signals written directly with the punch and visualisation libraries
# and zlib on the raw values.
if(TARGET libresdb2xxx)
  find_package(ZLIB REQUIRED)
  osprey_add_bench(resdb_convert
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resdb/resdb_convert_bench.cpp
    PRIVATE results::resdb2xxx results::resdb results::wavx data::pch TBB::tbb ZLIB::ZLIB)
  # The converter tool beside the library, run as a program on the same repository.
  if(TARGET resdb2xxx)
    target_compile_definitions(resdb_convert PRIVATE RESDB2XXX_TOOL="$<TARGET_FILE:resdb2xxx>")
    add_dependencies(resdb_convert resdb2xxx)
  endif()
endif()
