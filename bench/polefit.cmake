# The S-parameter compiler: vector fitting of a 4-port, the parallel pole-count search at several
# thread counts, and the passivity step's conductance in its block form against the dense one.
# No open program fits rational models to compare against.
if(TARGET libpolefit)
  find_package(TBB REQUIRED)
  osprey_add_bench(polefit_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/polefit/polefit_bench.cpp
    PRIVATE libpolefit TBB::tbb)
endif()
