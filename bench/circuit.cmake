# Flattened circuit records: net names interned, looked up and added as nodes (time per net),
# the topology graph filled the way the expansion fills it (time per device), and the
# re-evaluation of the subcircuit instance scopes on 1 and 8 threads; the instance hierarchy
# pruned leaf by leaf and fitting results served from a circuit's cache.
if(TARGET libgranite_circuit_flattened)
  osprey_add_bench(granite_circuit_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/circuit/names_nodes_bench.cpp
    PRIVATE granite::circuit_flattened granite::ast)
  find_package(TBB REQUIRED)
  osprey_add_bench(granite_circuit_subcircuits_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/circuit/subcircuits_bench.cpp
    PRIVATE granite::circuit_flattened granite::ast TBB::tbb)
  osprey_add_bench(granite_circuit_trees_cache_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/circuit/trees_cache_bench.cpp
    PRIVATE granite::circuit_flattened)
endif()
# The topology check, the RC reducer and the short-loop search on generated circuits.
if(TARGET libgranite_circuit_flattened)
  osprey_add_bench(granite_topology_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/circuit/topology_bench.cpp
    PRIVATE granite::circuit_flattened granite::ast)
endif()
