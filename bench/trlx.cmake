# The line engine: model builds and AC two-ports by conductor count, BLAS on one thread against
# OpenBLAS's default.
if(TARGET trlx_core)
  osprey_add_bench(trlx_models SOURCES ${CMAKE_CURRENT_LIST_DIR}/trlx/trlx_models.cpp
    PRIVATE trlx_core)
endif()
