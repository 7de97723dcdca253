# The hierarchical circuit database: item creation and lookup through lower-case aliases,
# merging subcircuit bodies with conditionals, and scope resolution along change sets.
if(TARGET libgranite_circuit_hierarchical)
  osprey_add_bench(granite_circuit_hierarchical_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hierarchical/hierarchical_bench.cpp
    PRIVATE granite::circuit_hierarchical)
endif()
