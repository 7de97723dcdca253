# The n-port: one recursive-convolution step in the dense form and in the block form (with the
# allocations counted), a transient of a ladder of n-ports beside the same ladder of their
# lumped subcircuits and ngspice -b on it, and the convolution method over long histories.
if(TARGET devpack::nport)
  osprey_add_bench(devpack_nport_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/nport/nport_bench.cpp
    PRIVATE devpack::nport voltaic::solver voltaic::test_support osprey::osprey)
  target_include_directories(devpack_nport_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine/test_support)
  target_compile_definitions(devpack_nport_bench PRIVATE
    OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}" OSPREY_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
endif()
