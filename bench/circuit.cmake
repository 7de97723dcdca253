# Flattened circuit records: net names interned, looked up and added as nodes (time per net),
# and the topology graph filled the way the expansion fills it (time per device).
if(TARGET libgranite_circuit_flattened)
  osprey_add_bench(granite_circuit_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/circuit/names_nodes_bench.cpp
    PRIVATE granite::circuit_flattened)
endif()
