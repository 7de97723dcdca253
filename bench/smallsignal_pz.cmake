# The pole-zero analysis on RC ladders: the whole-pencil (QZ) path at 50, 200 and 500 nodes and
# the reduced-order path at 2000, timed through a whole job, with the lowest poles checked
# against the ladder's closed form.
if(TARGET voltaic::solver AND TARGET devpack::common AND TARGET granite::circuit_ast2hco_testing)
  osprey_add_bench(voltaic_smallsignal_pz_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/smallsignal/pz_bench.cpp
    PRIVATE voltaic::solver devpack::common granite::circuit_ast2hco_testing
    PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../engine/test_support)
endif()
