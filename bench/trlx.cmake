# The line engine: model builds and AC two-ports by conductor count, BLAS on one thread against
# OpenBLAS's default.
if(TARGET trlx_core)
  osprey_add_bench(trlx_models SOURCES ${CMAKE_CURRENT_LIST_DIR}/trlx/trlx_models.cpp
    PRIVATE trlx_core)
endif()

# The transient element through the C interface: creation, steps and their allocations.
# The engine's objects are linked in, so that the program's allocation counter sees its
# allocations.
if(TARGET trlx_core)
  osprey_add_bench(trlx_transient
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/trlx/trlx_transient.cpp
            ${CMAKE_CURRENT_LIST_DIR}/newton/allocation_counter.cpp
    PRIVATE trlx_core)
endif()
